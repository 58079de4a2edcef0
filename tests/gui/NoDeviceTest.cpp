// Play's warning when the device cannot be opened says why: another
// program holding it, or no output device at all.
#include "GuiTestSupport.h"

#include "app/DocManager.h"
#include "editor/DrumEditorView.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

namespace {

// An engine whose device never opens, with as many devices as it is told.
class CClosedEngine : public CDirectSoundEngine
{
public:
    explicit CClosedEngine(int nDevices)
        : CDirectSoundEngine(nullptr, nullptr), m_nDevices(nDevices), m_pSaved(GetApp()->m_pEngine)
    {
        GetApp()->m_pEngine = this;
    }
    ~CClosedEngine() override { GetApp()->m_pEngine = m_pSaved; }
    void EnableDevice(BOOL) override {}
    BOOL IsDeviceEnabled() override { return FALSE; }
    int GetDeviceCount() override { return m_nDevices; }

private:
    int m_nDevices;
    CDirectSoundEngine* m_pSaved;
};

TEST(NoDevice, PlaySaysWhetherADeviceIsThere)
{
    struct Case
    {
        int nDevices;
        const char* pszStarts;
    } cases[] = {
        {2, "Unable to capture wave device. Please close the application which is using the wave device"},
        {0, "No sound output device was found."},
    };
    auto* pView = dynamic_cast<CDrumEditorView*>(GetApp()->GetDocManager()->GetCurrentView());
    ASSERT_NE(pView, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nDevices);
        CClosedEngine engine(c.nDevices);
        std::string strMessage;
        CDialogCatcher catcher([&strMessage](wxDialog* pDlg) {
            if (auto* pBox = dynamic_cast<wxMessageDialog*>(pDlg))
                strMessage = pBox->GetMessage().utf8_string();
            return (int)wxID_OK;
        });
        pView->OnPlayStop();
        EXPECT_EQ(catcher.m_nShown, 1);
        EXPECT_EQ(catcher.m_strLastTitle, "TAKTwerk");
        EXPECT_EQ(strMessage.rfind(c.pszStarts, 0), 0u) << strMessage;
        EXPECT_FALSE(pView->m_bPlaying);
    }
}

} // namespace
