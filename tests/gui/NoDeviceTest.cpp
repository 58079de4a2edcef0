// Play's warning when the device cannot be opened says why: another
// program holding it, no output device at all, or a sound system that does
// not work (in its own words, with how to choose another).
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
    CClosedEngine(int nDevices, HRESULT hrOpen, const char* pszWhy)
        : CDirectSoundEngine(nullptr, nullptr), m_nDevices(nDevices), m_pSaved(GetApp()->m_pEngine)
    {
        GetApp()->m_pEngine = this;
        m_hrOpen = hrOpen;
        m_strOpenError = pszWhy;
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
        HRESULT hrOpen;
        const char* pszWhy;
        const char* pszStarts;
        const char* pszAlso;
    } cases[] = {
        {2, DSERR_ALLOCATED, "Device or resource busy",
         "Unable to capture wave device. Please close the application which is using the wave device", ""},
        {0, DSERR_NODRIVER, "", "No sound output device was found.", ""},
        {1, DSERR_NODRIVER, "Audio target 'nosuch' not available",
         "The sound output could not be opened: Audio target 'nosuch' not available", "SDL_AUDIODRIVER=alsa"},
        {2, DSERR_NODRIVER, "ALSA: Couldn't open audio device: No such file or directory",
         "The sound output could not be opened: ALSA: Couldn't open audio device", "SDL_AUDIODRIVER"},
    };
    auto* pView = dynamic_cast<CDrumEditorView*>(GetApp()->GetDocManager()->GetCurrentView());
    ASSERT_NE(pView, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszStarts);
        CClosedEngine engine(c.nDevices, c.hrOpen, c.pszWhy);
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
        EXPECT_NE(strMessage.find(c.pszAlso), std::string::npos) << strMessage;
        EXPECT_FALSE(pView->m_bPlaying);
    }
}

} // namespace
