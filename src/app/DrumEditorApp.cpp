#include "app/DrumEditorApp.h"

#include "app/CommandLine.h"
#include "gui/CommandIds.h"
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
#include "platform/resources/Resources.h"
#include "sound/BuiltInSamples.h"
#include "platform/kernel/Kernel.h"
#include "wave/FileUtil.h"
#include "wave/Wave.h"
#include "wave/WaveWindows.h"
#include "res/ResourceIds.h"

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

} // namespace

wxBEGIN_EVENT_TABLE(CDrumEditorApp, wxApp)
    EVT_MENU(wxID_ABOUT, CDrumEditorApp::OnAppAbout)
wxEND_EVENT_TABLE()

CDrumEditorApp* GetApp()
{
    return static_cast<CDrumEditorApp*>(wxTheApp);
}

CDrumEditorApp::CDrumEditorApp()
    : m_pInstanceMap(nullptr), m_nDevice(0), m_nColorScheme(0), m_pEngine(nullptr),
      m_bHandedOver(FALSE), m_bTerminating(FALSE), m_pDocManager(nullptr),
      m_pMainFrame(nullptr), m_pConfig(nullptr)
{
    SetAppName("TAKTwerk");
    SetAppDisplayName(wxString::FromUTF8(LoadStringResource(IDS_PROGRAM_NAME)));
    SetVendorName(kVendor);
    SetEditorHost(this);
    // The menu carries the program's own ids moved into wx's range.
    Bind(wxEVT_MENU, &CDrumEditorApp::OnSelectDevice, this, WxCommandId(ID_SELECT_DEVICE));
}

CDrumEditorApp::~CDrumEditorApp()
{
    SetEditorHost(nullptr);
}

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
    // what it was asked, as has one told to end while its splash was up:
    // it ends through the loop (and OnExit), status 0.
    if (m_bHandedOver || m_bTerminating) {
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

int CDrumEditorApp::ExitInstance()
{
    // Closed as the user closes it: whatever was changed was saved or let go.
    if (m_recovery.IsArmed() && !m_bTerminating)
        m_recovery.Remove();
    m_recovery.Disarm();
    m_pFinishTimer.reset();
    m_help.Close();
    StopMidi();
    // The waves go first: the engine's release of its buffers reads none of
    // their data.
    for (int row = 0; row < ROW_COUNT; row++) {
        delete m_rows.m_pWave[row];
        m_rows.m_pWave[row] = nullptr;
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
    fprintf(stderr, "%s\n", wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_SETTINGS_NOT_WRITTEN)), GetSettingsPath(),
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
        wxMessageBox(wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_NO_TEMP_FILE)), wxString::FromUTF8(strTempError)),
                     wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)), wxOK | wxICON_WARNING);
        return FALSE;
    }
    std::string strBlockName = InstanceBlockName(LoadStringResource(IDS_INSTANCE_BLOCK));
    m_pInstanceMap = new CMappedFile(0, strTemp.c_str(), TRUE, strBlockName.c_str(), FALSE, TRUE);
    if (!m_pInstanceMap->m_pData) {
        wxMessageBox(wxString::FromUTF8(LoadStringResource(IDS_NO_SHARED_BLOCK)), wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)),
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
        wxMessageBox(wxString::FromUTF8(LoadStringResource(IDS_OFFER_RECOVERY)),
                     wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)), wxYES_NO | wxICON_QUESTION, m_pMainFrame) == wxYES) {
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

void CDrumEditorApp::ShowHelp(const char* pszPage)
{
    m_help.Show(wxString::FromUTF8(m_strHelpFilePath), m_pMainFrame, pszPage);
}

void CDrumEditorApp::OnSelectDevice(wxCommandEvent&)
{
    if (RunSelectDeviceDialog(m_pEngine) == wxID_OK)
        SwitchToDevice(m_nDevice);
}

int CDrumEditorApp::RunSelectDeviceDialog(CSoundEngine* pEngine)
{
    std::string strMidiStatus = m_pMidiPort ? std::string() : LoadStringResource(m_nMidiApi == MIDI_API_NONE ? IDS_MIDI_SWITCHED_OFF : IDS_MIDI_NONE);
    CSelectDeviceDlg dlg(nullptr, pEngine, m_pMidiPort.get(), strMidiStatus, m_midi.GetClockOut(),
                         GetFollowClock());
    int nResult = dlg.ShowModal();
    if (nResult == wxID_OK) {
        m_nDevice = dlg.m_nDevice;
        if (m_pMidiPort) {
            SetMidiConnections(dlg.m_strMidiInWas, dlg.m_strMidiIn, dlg.m_strMidiOutWas, dlg.m_strMidiOut);
            m_midi.SetClockOut(dlg.m_bClockOut);
            if (m_pConfig)
                m_pConfig->Write("/SETTINGS/MIDI_CLOCK_OUT", dlg.m_bClockOut);
            SetFollowClock(dlg.m_bFollowClock);
        }
    }
    return nResult;
}

void CDrumEditorApp::SwitchToDevice(int nDevice)
{
    m_pEngine->EnableDevice(FALSE);
    m_pEngine->SelectDevice(nDevice);
    m_pEngine->EnableDevice(TRUE);
}

void CDrumEditorApp::LoadColorScheme(int nScheme)
{
    m_skin.Load(nScheme);
    if (m_pMainFrame)
        m_pMainFrame->SetPalette(&m_skin.m_palette);
}

void CDrumEditorApp::SetColorScheme(int nScheme)
{
    m_nColorScheme = nScheme;
    LoadColorScheme(nScheme);
}

wxWindow* CDrumEditorApp::GetMainWindow() const
{
    return m_pMainFrame;
}

wxWindow* CDrumEditorApp::GetViewParent() const
{
    return m_pMainFrame ? m_pMainFrame->GetViewParent() : nullptr;
}
