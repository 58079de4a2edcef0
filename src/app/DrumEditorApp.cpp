#include "app/DrumEditorApp.h"

#include "app/CommandIds.h"
#include "app/CommandLine.h"
#include "app/AboutDlg.h"
#include "app/DesktopRegistration.h"
#include "app/DocManager.h"
#include "app/InstanceBlock.h"
#include "app/MainFrame.h"
#include "app/MessagePump.h"
#include "app/SelectDeviceDlg.h"
#include "app/SplashDlg.h"
#include "editor/DrumEditorDoc.h"
#include "editor/DrumEditorView.h"
#include "editor/PathText.h"
#include "resources/Resources.h"
#include "sound/BuiltInSamples.h"
#include "kernel/Kernel.h"
#include "wave/FileUtil.h"
#include "wave/Wave.h"
#include "wave/WaveWindows.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <wx/dialog.h>
#include <wx/cmdline.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

namespace {

const char* const kVendor = "Vesker Software";

// The files of this copy's shared block, for an end that cannot wait for
// the block to be closed; taken while the block is closed.
std::mutex g_instanceFilesLock;
std::string g_strInstanceBlockFile;
std::string g_strInstanceBackingFile;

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
            GetApp()->ApplyAllRowLevels();
    }
};

} // namespace

wxBEGIN_EVENT_TABLE(CDrumEditorApp, wxApp)
    EVT_MENU(wxID_ABOUT, CDrumEditorApp::OnAppAbout)
wxEND_EVENT_TABLE()

CDrumEditorApp* GetApp()
{
    return static_cast<CDrumEditorApp*>(wxTheApp);
}

CDrumEditorApp::CDrumEditorApp()
    : m_pInstanceMap(nullptr), m_nDevice(0), m_nColorScheme(0), m_pEngine(nullptr), m_nSampleHandle(),
      m_nVolumePos(), m_nPanPos(), m_pWave(), m_bHandedOver(FALSE), m_bTerminating(FALSE), m_pDocManager(nullptr),
      m_pMainFrame(nullptr), m_pConfig(nullptr)
{
    SetAppName("TAKTwerk");
    SetAppDisplayName(wxString::FromUTF8(LoadStringResource(57344)));
    SetVendorName(kVendor);
    // The menu carries the program's own ids moved into wx's range.
    Bind(wxEVT_MENU, &CDrumEditorApp::OnSelectDevice, this, WxCommandId(ID_SELECT_DEVICE));
}

CDrumEditorApp::~CDrumEditorApp() = default;

wxString CDrumEditorApp::GetSettingsPath()
{
    wxString base;
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || base.empty() || !wxIsAbsolutePath(base))
        base = wxFileName::GetHomeDir() + "/.config";
    return base + "/" + kVendor + "/TAKTwerk.conf";
}

// wx skips OnExit when OnInit fails; the shut-down still has to release
// what start-up made (the shared block's temporary file among it).
bool CDrumEditorApp::OnInit()
{
    if (InitInstance())
        return true;
    // A second start that handed its work to the running copy has done
    // what it was asked: it ends through the loop (and OnExit), status 0.
    if (m_bHandedOver) {
        CallAfter([this] { ExitMainLoop(); });
        return true;
    }
    ExitInstance();
    return false;
}

int CDrumEditorApp::OnExit()
{
    return ExitInstance();
}

BOOL CDrumEditorApp::InitInstance()
{
    InstallMessagePump();

    // 1. The help book: the installed data folder, else beside the program.
    wxString exe = wxStandardPaths::Get().GetExecutablePath();
    m_strHelpFilePath = FindHelpBook(wxFileName(exe).GetPath()).utf8_string();

    // 2, 3. The shared block; a second start hands over and ends here.
    if (!MakeInstanceBlock())
        return FALSE;
    // From here on an end from outside removes the block's files too.
    SetSignalHandler(SIGTERM, OnTerminateSignal);
    SetSignalHandler(SIGHUP, OnTerminateSignal);

    // 4. The splash picture is loaded now and shown once the settings are in.
    CSplashDlg* pSplash = new CSplashDlg(nullptr);

    // 6, 7, 8. Settings and the recent-file list.
    wxString settings = GetSettingsPath();
    {
        // A folder that cannot be made is told of once, when the settings
        // are written.
        wxLogNull quiet;
        wxFileName::Mkdir(wxFileName(settings).GetPath(), 0700, wxPATH_MKDIR_FULL);
    }
    m_pConfig = new wxFileConfig("TAKTwerk", kVendor, settings, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    m_nDevice = (int)m_pConfig->ReadLong("/SETTINGS/DEVICE", 0);
    m_nColorScheme = (int)m_pConfig->ReadLong("/SETTINGS/COLOR", 0);
    // The document manager keeps the recent-file list, so it comes first.
    m_pDocManager = new CDocManager;
    m_pConfig->SetPath("/Recent File List");
    m_pDocManager->FileHistoryLoad(*m_pConfig);
    m_pConfig->SetPath("/");

    // 9. The splash, before any sound device exists.
    pSplash->ShowModal();
    if (m_bTerminating) {
        pSplash->Destroy();
        return FALSE;
    }

    // 10, 11. The engine (which lists the output devices) and the waves that
    // hold the built-in samples.
    m_pEngine = new CRowLevelEngine;
    for (int row = 0; row < ROW_COUNT; row++)
        m_pWave[row] = new CWave(1, nullptr);

    // 12. The document template.
    // Document string 128: title, name, new-list name, filter, extension, type, type name.
    wxArrayString docString = wxSplit(wxString::FromUTF8(LoadStringResource(128)), '\n', 0);
    docString.resize(7);
    wxString strExt = docString[4].AfterFirst('.');
    // wx adds " (*.tkw)" to the description itself, so the name goes in without it.
    new wxDocTemplate(m_pDocManager, docString[3].BeforeFirst('(').Trim(), "*." + strExt, wxEmptyString, strExt, docString[5], docString[6],
                      wxCLASSINFO(CDrumEditorDoc), wxCLASSINFO(CDrumEditorView));

    // 13. The pattern type for the user's desktop.
    RegisterDesktopFiles(exe);

    // 14. The command line: an optional pattern to open, by its bytes.
    wxString strOpen = GetPatternArgument();

    // 15-17. Skin, tempo pointer and font.
    LoadColorScheme(m_nColorScheme);
    m_font = wxFont(wxSize(5, 12), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);

    // 18. Frame, document and view.
    m_pMainFrame = new CMainFrame(m_pDocManager);
    SetTopWindow(m_pMainFrame);
    bool bOpened = false;
    if (!strOpen.empty())
        bOpened = m_pDocManager->CreateDocument(wxFileName(strOpen).GetAbsolutePath(), wxDOC_SILENT) != nullptr;
    if (!bOpened && !m_pDocManager->CreateDocument(wxEmptyString, wxDOC_NEW)) {
        pSplash->Destroy();
        return FALSE;
    }
    if (auto* pView = dynamic_cast<CDrumEditorView*>(m_pDocManager->GetCurrentView()))
        pView->OnChangeFilename();
    m_pMainFrame->Show();

    // 20. The wave windows; the frame is the owner of the format chooser.
    RegisterWaveWindowClasses(GetModuleInstance(), reinterpret_cast<HWND>(m_pMainFrame));

    // 21-24. Device and samples. An opened pattern brought its own samples.
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = 22050;
    wfx.wBitsPerSample = 16;
    wfx.nBlockAlign = 4;
    wfx.nAvgBytesPerSec = 22050 * 4;
    m_pEngine->SelectDevice(m_nDevice);
    // The frame stands for the window that owns the sound device.
    m_pEngine->Initialize(GetModuleInstance(), reinterpret_cast<HWND>(m_pMainFrame), &wfx, 0);
    if (!bOpened)
        LoadBuiltInSamples();
    m_pEngine->EnableDevice(FALSE);
    m_pEngine->EnableDevice(TRUE);

    // 25.
    pSplash->Destroy();

    // The rows have their sounds now: this is the pattern undo goes back to.
    if (auto* pDoc = dynamic_cast<CDrumEditorDoc*>(m_pDocManager->GetCurrentDocument()))
        pDoc->ResetHistory();

    OfferRecovery();
    m_recovery.Arm();
    return TRUE;
}

int CDrumEditorApp::ExitInstance()
{
    // Closed as the user closes it: whatever was changed was saved or let go.
    if (m_recovery.IsArmed() && !m_bTerminating)
        m_recovery.Remove();
    m_recovery.Disarm();
    m_help.Close();
    // The waves go first: the engine's release of its buffers reads none of
    // their data.
    for (int row = 0; row < ROW_COUNT; row++) {
        delete m_pWave[row];
        m_pWave[row] = nullptr;
    }
    if (m_pEngine)
        m_pEngine->ShutDown();
    delete m_pEngine;
    m_pEngine = nullptr;
    ReleaseInstanceBlock();
    WriteSettings();
    delete m_pConfig;
    m_pConfig = nullptr;
    delete m_pDocManager;
    m_pDocManager = nullptr;
    return wxApp::OnExit();
}

void CDrumEditorApp::WriteSettings()
{
    if (!m_pConfig)
        return;
    m_pConfig->Write("/SETTINGS/DEVICE", (long)m_nDevice);
    m_pConfig->Write("/SETTINGS/COLOR", (long)m_nColorScheme);
    if (m_pDocManager) {
        m_pConfig->SetPath("/Recent File List");
        m_pDocManager->FileHistorySave(*m_pConfig);
        m_pConfig->SetPath("/");
    }
    // Settings that cannot be written (a read-only home) served this session
    // as they were; one line says so, not a box on every way out.
    wxLogNull quiet;
    if (m_pConfig->Flush())
        return;
    m_pConfig->DisableAutoSave();
    static bool s_bTold = false;
    if (s_bTold)
        return;
    s_bTold = true;
    // The reason is the nearest folder's that is there.
    wxFileName folder = wxFileName::DirName(wxFileName(GetSettingsPath()).GetPath());
    while (!folder.DirExists() && folder.GetDirCount() > 0)
        folder.RemoveLastDir();
    int nErrno = access(folder.GetPath().utf8_str(), W_OK) == 0 ? 0 : errno;
    std::string strWhy = nErrno ? std::string(" (") + strerror(nErrno) + ")" : std::string();
    fprintf(stderr, "%s\n", wxString::Format(wxString::FromUTF8(LoadStringResource(61301)), GetSettingsPath(),
                                             wxString::FromUTF8(strWhy)).utf8_str().data());
}

// The block over an "FB" temporary file that records this process as its
// owner, so the block is whole from the moment another start can see it.
// Starts take turns here, and the one whose turn it is first clears away
// what copies that no longer run left behind.
BOOL CDrumEditorApp::MakeInstanceBlock()
{
    CInstanceStartLock startLock;
    RemoveInstanceLeftovers(startLock.IsHeld());
    std::string strTempError;
    std::string strTemp = CreateTempFile("FB", &strTempError);
    if (!strTemp.empty() && !WriteInstanceRecord(strTemp)) {
        strTempError = strTemp + ": " + std::strerror(errno);
        unlink(strTemp.c_str());
        strTemp.clear();
    }
    if (strTemp.empty()) {
        wxMessageBox(wxString::Format(wxString::FromUTF8(LoadStringResource(61310)), wxString::FromUTF8(strTempError)),
                     wxString::FromUTF8(LoadStringResource(61207)), wxOK | wxICON_WARNING);
        return FALSE;
    }
    std::string strBlockName = InstanceBlockName(LoadStringResource(61208));
    m_pInstanceMap = new CMappedFile(0, strTemp.c_str(), TRUE, strBlockName.c_str(), FALSE, TRUE);
    if (!m_pInstanceMap->m_pData) {
        wxMessageBox(wxString::FromUTF8(LoadStringResource(61290)), wxString::FromUTF8(LoadStringResource(61207)),
                     wxOK | wxICON_WARNING);
        return FALSE;
    }
    if (!ClaimInstanceBlock(m_pInstanceMap->m_pData)) {
        HandOverToRunningCopy();
        return FALSE;
    }
    *(volatile DWORD*)m_pInstanceMap->m_pData = 0;
    std::lock_guard<std::mutex> lock(g_instanceFilesLock);
    g_strInstanceBlockFile = SharedBlockPath(strBlockName.c_str());
    g_strInstanceBackingFile = strTemp;
    return TRUE;
}

void CDrumEditorApp::ReleaseInstanceBlock()
{
    std::lock_guard<std::mutex> lock(g_instanceFilesLock);
    delete m_pInstanceMap;
    m_pInstanceMap = nullptr;
    g_strInstanceBlockFile.clear();
    g_strInstanceBackingFile.clear();
}

// The running copy is asked to come forward and, when this start was given
// a pattern, to open it. Nothing of this copy's settings is read or written.
void CDrumEditorApp::HandOverToRunningCopy()
{
    wxString strPath = GetPatternArgument();
    if (!strPath.empty())
        HandOverFile(PathBytes(strPath));
    RequestRaise(m_pInstanceMap->m_pData);
    m_bHandedOver = TRUE;
}

// The frame's poll found a raise request: the files handed over since are
// opened, the latest last, each asking about unsaved changes first.
void CDrumEditorApp::OpenHandedOverFiles()
{
    std::vector<wxString> files = TakeHandedOverFiles();
    if (files.empty() || !m_pDocManager)
        return;
    const wxString& path = files.back();
    wxDocument* pDoc = m_pDocManager->GetCurrentDocument();
    if (pDoc && !pDoc->OnSaveModified())
        return;
    m_pDocManager->OpenPattern(path);
}

void CDrumEditorApp::OfferRecovery()
{
    if (!CRecoveryFile::Exists())
        return;
    PatternData data;
    PatternOrigin origin;
    std::string strError;
    bool bReadable = CRecoveryFile::Load(data, origin, strError);
    auto* pDoc = m_pDocManager ? dynamic_cast<CDrumEditorDoc*>(m_pDocManager->GetCurrentDocument()) : nullptr;
    if (bReadable && pDoc &&
        wxMessageBox(wxString::FromUTF8(LoadStringResource(61311)),
                     wxString::FromUTF8(LoadStringResource(61207)), wxYES_NO | wxICON_QUESTION, m_pMainFrame) == wxYES) {
        // A pattern that had a file is restored under its name, so Save
        // writes there; one that had none stays new, and Save asks where.
        pDoc->ApplyPatternData(data);
        if (!origin.strPath.empty()) {
            wxString strPath = PathFromBytes(origin.strPath);
            pDoc->SetTitle(PathDisplayName(strPath));
            pDoc->SetFilename(strPath, true);
            pDoc->SetDocumentSaved(true);
        }
        pDoc->Modify(origin.strPath.empty() || origin.bModified);
        // Undo starts from the restored pattern, as from an opened one.
        pDoc->ResetHistory();
        pDoc->UpdateAllViews();
        if (auto* pView = dynamic_cast<CDrumEditorView*>(m_pDocManager->GetCurrentView()))
            pView->OnInitialUpdate();
        return;
    }
    CRecoveryFile().Remove();
}

void CDrumEditorApp::OnDocumentModified(bool bModified)
{
    m_recovery.OnDocumentModified(bModified);
}

// Settings and a changed pattern are kept, then the program goes without
// asking anything; a question left open cannot hold it past a second.
void CDrumEditorApp::Terminate()
{
    if (m_bTerminating)
        return;
    m_bTerminating = TRUE;
    wxDocument* pDoc = m_pDocManager ? m_pDocManager->GetCurrentDocument() : nullptr;
    if (m_recovery.IsArmed()) {
        if (pDoc && pDoc->IsModified())
            m_recovery.WriteNow();
        else
            m_recovery.Remove();
    }
    m_recovery.Disarm();
    WriteSettings();
    if (pDoc)
        pDoc->Modify(false);
    for (wxWindow* pWindow : wxTopLevelWindows)
        if (auto* pDialog = dynamic_cast<wxDialog*>(pWindow))
            if (pDialog->IsModal())
                pDialog->EndModal(wxID_CANCEL);
    CloseFrameAfterDialogs();
    // A native message box runs a loop of its own that nothing above ends.
    // Ending here skips the block's closing, so its files go first, unless
    // the block is being closed or already is.
    std::thread([] {
        Sleep(500);
        g_instanceFilesLock.lock();
        RemoveOwnInstanceFiles(g_strInstanceBlockFile, g_strInstanceBackingFile);
        _exit(0);
    }).detach();
}

// A modal dialog lives on the stack of the handler that runs it, as a child
// of the frame: the frame may only go once those handlers have returned, or
// it would free the dialog under them.
void CDrumEditorApp::CloseFrameAfterDialogs()
{
    for (wxWindow* pWindow : wxTopLevelWindows) {
        auto* pDialog = dynamic_cast<wxDialog*>(pWindow);
        if (pDialog && pDialog->IsModal()) {
            CallAfter([this] { CloseFrameAfterDialogs(); });
            return;
        }
    }
    if (wxEventLoopBase* pLoop = wxEventLoopBase::GetActive(); pLoop && pLoop != GetMainLoop()) {
        CallAfter([this] { CloseFrameAfterDialogs(); });
        return;
    }
    if (m_pMainFrame)
        m_pMainFrame->Close(true);
}

void CDrumEditorApp::OnAppAbout(wxCommandEvent&)
{
    CAboutDlg dlg;
    dlg.ShowModal();
}

void CDrumEditorApp::ShowHelp()
{
    m_help.Show(wxString::FromUTF8(m_strHelpFilePath), m_pMainFrame);
}

void CDrumEditorApp::ApplyAllRowLevels()
{
    for (int row = 0; row < ROW_COUNT; row++)
        ApplyRowLevels(row);
}

void CDrumEditorApp::LoadRowSample(int nRow, const PatternRow& row)
{
    m_nSampleHandle[nRow] = m_pEngine->AllocSample();
    m_strRowResource[nRow] = row.strResource;
    m_rowWaveImage[nRow].clear();
    if (!row.strResource.empty()) {
        const BuiltInSample* pBuiltIn = FindBuiltInSample(row.strResource.c_str());
        m_strRowName[nRow] = wxString::FromUTF8(pBuiltIn ? pBuiltIn->pszName : row.strName.c_str());
        m_pEngine->LoadSampleResource(m_nSampleHandle[nRow], GetModuleInstance(), row.strResource.c_str(), 4, 0);
    } else if (!row.waveImage.empty()) {
        m_strRowName[nRow] = wxString::FromUTF8(row.strName);
        m_rowWaveImage[nRow] = CRowWaveImage(row.waveImage);
        m_pEngine->LoadSampleData(m_nSampleHandle[nRow], FALSE, nullptr, m_rowWaveImage[nRow].data(),
                                  (DWORD)m_rowWaveImage[nRow].size(), 4, 0);
    } else {
        m_strRowName[nRow] = wxString::FromUTF8(row.strName);
    }
}

void CDrumEditorApp::OnSelectDevice(wxCommandEvent&)
{
    int nDevice = m_nDevice;
    if (RunSelectDeviceDialog(&nDevice) == wxID_OK)
        SwitchToDevice(nDevice);
}

// On OK the dialog has already stored its choice in m_nDevice.
int CDrumEditorApp::RunSelectDeviceDialog(int* pnDevice)
{
    CSelectDeviceDlg dlg(nullptr, m_pEngine);
    int nResult = dlg.ShowModal();
    *pnDevice = nResult == wxID_OK ? dlg.m_nDevice : m_nDevice;
    return nResult;
}

void CDrumEditorApp::SwitchToDevice(int nDevice)
{
    m_pEngine->EnableDevice(FALSE);
    m_pEngine->SelectDevice(nDevice);
    m_pEngine->EnableDevice(TRUE);
}

void CDrumEditorApp::ApplyRowLevels(int nRow)
{
    if (m_nVolumePos[nRow] < 0 || m_nVolumePos[nRow] > 4 || m_nPanPos[nRow] < 0 || m_nPanPos[nRow] > 4)
        return;
    m_pEngine->SetVolume(m_nSampleHandle[nRow], g_nVolumeByPos[m_nVolumePos[nRow]]);
    m_pEngine->SetPan(m_nSampleHandle[nRow], g_nPanByPos[m_nPanPos[nRow]]);
}

void CDrumEditorApp::GetRowData(PatternRow* pRows) const
{
    for (int row = 0; row < ROW_COUNT; row++) {
        pRows[row].nVolumePos = m_nVolumePos[row];
        pRows[row].nPanPos = m_nPanPos[row];
        pRows[row].strName = m_strRowName[row].utf8_string();
        pRows[row].strResource = m_strRowResource[row];
        pRows[row].waveImage = m_rowWaveImage[row].bytes();
    }
}

void CDrumEditorApp::LoadRowData(const PatternRow* pRows)
{
    m_pEngine->EnableDevice(FALSE);
    FreeRowSamples();
    for (int row = 0; row < ROW_COUNT; row++) {
        LoadRowSample(row, pRows[row]);
        m_nVolumePos[row] = pRows[row].nVolumePos;
        m_nPanPos[row] = pRows[row].nPanPos;
        ApplyRowLevels(row);
    }
    m_pEngine->EnableDevice(TRUE);
}
