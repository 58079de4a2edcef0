// The program's start-up, step by step: InitInstance and the steps it takes.
#include "app/DrumEditorApp.h"

#include "app/CommandLine.h"
#include "app/DesktopRegistration.h"
#include "app/DocManager.h"
#include "app/MainFrame.h"
#include "app/MessagePump.h"
#include "app/SplashDlg.h"
#include "app/StartupTimeline.h"
#include "app/Translations.h"
#include "editor/DrumEditorDoc.h"
#include "editor/DrumEditorView.h"
#include "gui/PixelFont.h"
#include "platform/kernel/Kernel.h"
#include "platform/waveio/WaveIo.h"
#include "platform/resources/Resources.h"
#include "res/ResourceIds.h"
#include "wave/Wave.h"
#include "wave/WaveWindows.h"

#include <csignal>
#include <fontconfig/fontconfig.h>
#include <thread>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

namespace {

// A request to end the program from outside (logout, kill, the session
// ending) cannot wait for anyone to answer a question.
void OnTerminateSignal(int)
{
    GetApp()->Terminate();
}

// The engine makes its voices anew, at full level and centre, each time its
// device is switched on; the rows keep the levels their sliders show.
class CRowLevelEngine : public CDirectSoundEngine
{
public:
    void EnableDevice(BOOL bEnable) override
    {
        BOOL bWasOn = IsDeviceEnabled();
        CDirectSoundEngine::EnableDevice(bEnable);
        if (bEnable && !bWasOn && IsDeviceEnabled())
            GetApp()->m_rows.ApplyAllRowLevels(GetApp()->m_pEngine);
    }
    // A hit asked for before the start-up has opened the device (a key in
    // the first moment) opens it first instead of going unheard.
    void PlaySample(int nSample, long lPosition, long lPan, long lVolume, DWORD dwFrequency, BOOL bLoop) override
    {
        if (!GetApp()->IsSoundStarted())
            GetApp()->StartSound();
        CDirectSoundEngine::PlaySample(nSample, lPosition, lPan, lVolume, dwFrequency, bLoop);
    }
};

} // namespace

// Start-up, in the order the parts need each other: one running copy, the
// settings, the engine, the document type, the skin, the window with its
// pattern and the rows' sounds; then, after the first paint, the sound
// device, MIDI and the desktop's registration (FinishStartUp).
BOOL CDrumEditorApp::InitInstance()
{
    StartupMark("wx and GTK up");
    // Reading the font configuration takes GTK some 4 ms at the first text
    // it measures; begun now, it is done by the time the splash needs it.
    // (Begun before GTK is up, it slows GTK's own start more than it saves.)
    std::thread([] { FcInit(); }).detach();
    InstallMessagePump();
    // Before anything is shown: every text after this is in the user's language.
    SetUpTranslations(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
    FindHelp();
    StartupMark("translations, help");
    // The shared block; a second start hands over and ends here.
    if (!MakeInstanceBlock())
        return FALSE;
    StartupMark("one running copy");
    // The sound's libraries load, and its audio system starts, on a thread
    // while the windows are made (not sooner: GTK changes the environment
    // as it starts). No device is opened until the splash is gone.
    PrepareSoundInBackground();
    // From here on an end from outside removes the block's files too.
    SetSignalHandler(SIGTERM, OnTerminateSignal);
    SetSignalHandler(SIGHUP, OnTerminateSignal);
    // The splash picture is loaded now and shown once the settings are in,
    // before any sound device exists.
    CSplashDlg* pSplash = new CSplashDlg(nullptr);
    StartupMark("splash made");
    ReadSettings();
    StartupMark("settings");
    pSplash->ShowModal();
    StartupMark("splash answered");
    if (m_bTerminating) {
        pSplash->Destroy();
        return FALSE;
    }
    CreateEngine();
    StartupMark("engine made");
    RegisterDocumentType();
    LoadSkin();
    StartupMark("skin");
    if (!CreateMainWindow(&m_bOpenedAtStart)) {
        pSplash->Destroy();
        return FALSE;
    }
    StartupMark("main window shown");
    LoadStartSounds(m_bOpenedAtStart);
    StartupMark("sounds loaded");
    pSplash->Destroy();

    // The rows have their sounds now: this is the pattern undo goes back to.
    if (auto* pDoc = dynamic_cast<CDrumEditorDoc*>(m_pDocManager->GetCurrentDocument()))
        pDoc->ResetHistory();

    OfferRecovery();
    m_recovery.Arm();
    // The rest waits for the first paint; a window never painted (hidden at
    // once, say) still gets it a quarter second on. A timer rather than
    // CallAfter: it also fires inside another handler's modal loop.
    m_pFinishTimer = std::make_unique<wxTimer>();
    m_pFinishTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { FinishStartUp(); });
    m_pFinishTimer->StartOnce(250);
    return TRUE;
}

void CDrumEditorApp::FinishStartUp()
{
    if (m_bStartUpFinished || m_bTerminating || !m_pMainFrame)
        return;
    m_bStartUpFinished = true;
    if (m_pFinishTimer)
        m_pFinishTimer->Stop();
    StartSound();
    StartMidi();
    StartupMark("MIDI started");
    RegisterDesktopFiles(wxStandardPaths::Get().GetExecutablePath());
    StartupMark("start-up done");
}

// The help book: the installed data folder, else beside the program.
void CDrumEditorApp::FindHelp()
{
    wxString exe = wxStandardPaths::Get().GetExecutablePath();
    m_strHelpFilePath = FindHelpBook(wxFileName(exe).GetPath()).utf8_string();
}


// Settings, the device and scheme they name, and the recent-file list.
void CDrumEditorApp::ReadSettings()
{
    wxString settings = GetSettingsPath();
    {
        // A folder that cannot be made is told of once, when the settings
        // are written.
        wxLogNull quiet;
        wxFileName::Mkdir(wxFileName(settings).GetPath(), 0700, wxPATH_MKDIR_FULL);
    }
    m_pConfig = new wxFileConfig("TAKTwerk", GetVendorName(), settings, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    m_nDevice = (int)m_pConfig->ReadLong("/SETTINGS/DEVICE", 0);
    m_nColorScheme = (int)m_pConfig->ReadLong("/SETTINGS/COLOR", 0);
    // The document manager keeps the recent-file list, so it comes first.
    m_pDocManager = new CDocManager;
    m_pConfig->SetPath("/Recent File List");
    m_pDocManager->FileHistoryLoad(*m_pConfig);
    m_pConfig->SetPath("/");
}

// The engine (which lists the output devices) and the waves that hold the
// built-in samples.
void CDrumEditorApp::CreateEngine()
{
    m_pEngine = new CRowLevelEngine;
    for (int row = 0; row < ROW_COUNT; row++)
        m_rows.m_pWave[row] = new CWave(1, nullptr);
}

// Document string 128: title, name, new-list name, filter, extension, type,
// type name.
void CDrumEditorApp::RegisterDocumentType()
{
    wxArrayString docString = wxSplit(wxString::FromUTF8(LoadStringResource(IDR_DOCUMENT)), '\n', 0);
    docString.resize(7);
    wxString strExt = docString[4].AfterFirst('.');
    // wx adds " (*.tkw)" to the description itself, so the name goes in without it.
    new wxDocTemplate(m_pDocManager, docString[3].BeforeFirst('(').Trim(), "*." + strExt, wxEmptyString, strExt, docString[5], docString[6],
                      wxCLASSINFO(CDrumEditorDoc), wxCLASSINFO(CDrumEditorView));
}

// The skin of the chosen scheme, the tempo pointer and the row names' font.
void CDrumEditorApp::LoadSkin()
{
    LoadColorScheme(m_nColorScheme);
    m_skin.m_font = MakePixelSizedFont(wxSize(5, 12), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
}

// The frame with its document and view: the pattern the command line names,
// else a new one (*pbOpened says which). FALSE when there is neither.
BOOL CDrumEditorApp::CreateMainWindow(bool* pbOpened)
{
    wxString strOpen = GetPatternArgument();
    m_pMainFrame = new CMainFrame(m_pDocManager);
    SetTopWindow(m_pMainFrame);
    *pbOpened = false;
    if (!strOpen.empty())
        *pbOpened = m_pDocManager->CreateDocument(wxFileName(strOpen).GetAbsolutePath(), wxDOC_SILENT) != nullptr;
    if (!*pbOpened && !m_pDocManager->CreateDocument(wxEmptyString, wxDOC_NEW))
        return FALSE;
    if (auto* pView = dynamic_cast<CDrumEditorView*>(m_pDocManager->GetCurrentView())) {
        pView->OnChangeFilename();
        if (wxWindow* pCanvas = pView->GetCanvas())
            pCanvas->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
                if (!m_bStartUpFinished && m_pFinishTimer) {
                    StartupMark("first paint of the grid");
                    m_pFinishTimer->StartOnce(1);
                }
                event.Skip();
            });
    }
    m_pMainFrame->Show();
    // The wave windows; the frame is the owner of the format chooser.
    RegisterWaveWindowClasses(GetModuleInstance(), reinterpret_cast<HWND>(m_pMainFrame));
    return TRUE;
}

// The built-in samples unless an opened pattern brought its own, while the
// device is still closed: that costs next to nothing, and the rows hold
// every sound the pattern names before undo takes it as its start. Then the
// device the settings name, at its own rate, for StartSound to open.
void CDrumEditorApp::LoadStartSounds(bool bOpened)
{
    if (!bOpened)
        m_rows.LoadBuiltInSamples(m_pEngine);
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = 0; // the device's own rate
    wfx.wBitsPerSample = 16;
    wfx.nBlockAlign = 4;
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * 4;
    m_pEngine->SelectDevice(m_nDevice);
    // The frame stands for the window that owns the sound device. From here
    // on switching the device on opens it.
    m_pEngine->Initialize(GetModuleInstance(), reinterpret_cast<HWND>(m_pMainFrame), &wfx, 0);
}

// Opening the device converts every sample to its rate: that waits until
// the window is up, unless something wants the sound sooner (Play, a hit,
// the window becoming active), which opens it then.
void CDrumEditorApp::StartSound()
{
    if (m_bSoundStarted || !m_pEngine)
        return;
    m_bSoundStarted = true;
    m_pEngine->EnableDevice(TRUE);
    StartupMark("sound started");
}
