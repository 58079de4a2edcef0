#include "GuiTestSupport.h"

#include "app/DocManager.h"
#include "app/MainFrame.h"
#include "app/SelectDeviceDlg.h"
#include "app/SplashDlg.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

StartupSplash g_startupSplash;

void PumpEvents(int nMilliseconds)
{
    wxStopWatch sw;
    do {
        wxYield();
        wxMilliSleep(2);
    } while (sw.Time() < nMilliseconds);
}

bool PumpUntil(const std::function<bool()>& done, int nMaxMs)
{
    wxStopWatch sw;
    while (!done()) {
        if (sw.Time() > nMaxMs)
            return false;
        PumpEvents(2);
    }
    return true;
}

CDialogCatcher::CDialogCatcher(Handler handler) : m_handler(std::move(handler))
{
    Register();
}

CDialogCatcher::~CDialogCatcher()
{
    Unregister();
}

int CDialogCatcher::Enter(wxDialog* pDialog)
{
    m_nShown++;
    m_strLastTitle = pDialog->GetTitle().utf8_string();
    return m_handler ? m_handler(pDialog) : wxID_NONE;
}

namespace {
int s_nTestsStarted = 0;

class CTestCounter : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override { s_nTestsStarted++; }
};
} // namespace

bool IsFirstTestOfProcess()
{
    return s_nTestsStarted == 1;
}

void CEngineStandIn::Install(CDirectSoundEngine* pEngine)
{
    CDrumEditorApp* pApp = GetApp();
    m_pSavedEngine = pApp->m_pEngine;
    pApp->m_pEngine = pEngine;
    for (int r = 0; r < ROW_COUNT; r++) {
        m_nSavedHandle[r] = pApp->m_rows.m_nSampleHandle[r];
        pApp->m_rows.m_nSampleHandle[r] = 100 + r;
    }
}

void CEngineStandIn::Restore()
{
    if (!m_pSavedEngine)
        return;
    CDrumEditorApp* pApp = GetApp();
    pApp->m_pEngine = m_pSavedEngine;
    for (int r = 0; r < ROW_COUNT; r++)
        pApp->m_rows.m_nSampleHandle[r] = m_nSavedHandle[r];
    m_pSavedEngine = nullptr;
}

int RunSelectDevice(CSoundEngine* pEngine, std::function<int(CSelectDeviceDlg*)> act, bool bThroughApp)
{
    CDialogCatcher catcher([&](wxDialog* pDialog) {
        auto* pDlg = dynamic_cast<CSelectDeviceDlg*>(pDialog);
        if (!pDlg)
            return (int)wxID_OK;
        pDialog->CallAfter([pDlg, act] {
            int id = act(pDlg);
            wxCommandEvent click(wxEVT_BUTTON, id);
            click.SetEventObject(pDlg->FindWindow(id));
            pDlg->FindWindow(id)->ProcessWindowEvent(click);
        });
        return (int)wxID_NONE;
    });
    if (bThroughApp)
        return GetApp()->RunSelectDeviceDialog(pEngine);
    CSelectDeviceDlg dlg(nullptr, pEngine);
    return dlg.ShowModal();
}

std::string ScratchDir()
{
    static std::string s_dir;
    if (s_dir.empty()) {
        std::string base = wxFileName::GetTempDir().utf8_string() + "/taktwerk-gui-XXXXXX";
        std::vector<char> buf(base.begin(), base.end());
        buf.push_back(0);
        s_dir = mkdtemp(buf.data()) ? buf.data() : "/tmp";
    }
    return s_dir;
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new CTestCounter);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    // Never the user's own settings or recent files.
    if (!getenv("TAKTWERK_KEEP_HOME")) {
        std::string home = ScratchDir() + "/home";
        wxFileName::Mkdir(home, 0700, wxPATH_MKDIR_FULL);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
    }
    setenv("GSETTINGS_BACKEND", "memory", 0);

    wxApp::SetInstance(new CDrumEditorApp);
    if (!wxEntryStart(argc, argv))
        return 1;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    // The start-up splash is seen, not waited for: each test process
    // starts the program afresh.
    bool bInitialized;
    {
        CDialogCatcher splash([](wxDialog* pDialog) {
            if (!dynamic_cast<CSplashDlg*>(pDialog))
                return (int)wxID_NONE;
            g_startupSplash.bShown = true;
            g_startupSplash.bEngineExisted = GetApp()->m_pEngine != nullptr;
            g_startupSplash.bFrameExisted = GetApp()->GetMainFrame() != nullptr;
            return (int)wxID_OK;
        });
        bInitialized = wxTheApp->CallOnInit();
    }
    if (!bInitialized)
        return 1;
    // The program starts its sound after the grid's first paint; the tests
    // start from a program that has finished starting, whatever came of
    // the paint.
    GetApp()->FinishStartUp();

    int rc = 1;
    wxTheApp->CallAfter([&rc] {
        PumpEvents(50);
        rc = RUN_ALL_TESTS();
        // Leave without the "save changes?" question a test's pattern would raise.
        if (wxDocument* pDoc = GetApp()->GetDocManager()->GetCurrentDocument())
            pDoc->Modify(false);
        if (CMainFrame* pFrame = GetApp()->GetMainFrame())
            pFrame->Close(true);
    });
    wxTheApp->OnRun();
    wxTheApp->OnExit();
    wxEntryCleanup();
    wxFileName::Rmdir(ScratchDir(), wxPATH_RMDIR_RECURSIVE);
    return rc;
}
