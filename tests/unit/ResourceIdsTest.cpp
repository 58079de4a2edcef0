// Every resource id the code names (res/ids.txt) is a resource of its kind,
// and the one string looked up on purpose without a text has none.
#include "platform/resources/Resources.h"
#include "res/ResourceIds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct NamedId
{
    const char* pszName;
    UINT nId;
    const char* pszType;
};

#define TAKTWERK_NAMED_ID(name, type) {#name, name, type},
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
