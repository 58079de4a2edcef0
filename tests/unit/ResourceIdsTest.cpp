// Every resource id the code names (res/ids.txt) is a resource of its kind,
// each control a control of its dialog, and the one string looked up on
// purpose without a text has none.
#include "platform/resources/Resources.h"
#include "res/ResourceIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

struct NamedId
{
    const char* pszName;
    UINT nId;
    const char* pszType;
    UINT nDialog; // a control's dialog template, else 0
};

#define TAKTWERK_NAMED_ID(name, type, dialog) {#name, name, type, dialog},
const NamedId g_aIds[] = {TAKTWERK_RESOURCE_IDS(TAKTWERK_NAMED_ID)};

TEST(ResourceIds, EachNamesAResourceOfItsKind)
{
    HINSTANCE hInst = GetModuleInstance();
    for (const NamedId& id : g_aIds) {
        SCOPED_TRACE(id.pszName);
        std::string strType = id.pszType;
        if (strType == "STRING")
            EXPECT_FALSE(LoadStringResource(id.nId).empty());
        else if (strType == "ABSENT")
            EXPECT_TRUE(LoadStringResource(id.nId).empty());
        else if (strType == "CONTROL") {
            DialogTemplateDef dlg;
            ASSERT_TRUE(LoadDialogResource(id.nDialog, dlg));
            EXPECT_EQ(std::count_if(dlg.controls.begin(), dlg.controls.end(),
                                    [&](const DialogControlDef& c) { return c.nId == (int)id.nId; }),
                      1);
        }
        else {
            LPCSTR pszType = strType == "DIALOG" ? RT_DIALOG
                           : strType == "MENU"   ? RT_MENU
                           : strType == "ICON"   ? RT_ICON
                           : strType == "BITMAP" ? RT_BITMAP
                           : strType == "CURSOR" ? RT_CURSOR
                                                 : nullptr;
            ASSERT_NE(pszType, nullptr) << "unknown kind " << strType;
            EXPECT_NE(FindResource(hInst, MAKEINTRESOURCE(id.nId), pszType), nullptr);
        }
    }
}

} // namespace
