#include "app/DrumEditorApp.h"

#include "app/CommandIds.h"
#include "app/DocManager.h"
#include "app/MainFrame.h"
#include "app/MessagePump.h"
#include "editor/DrumEditorDoc.h"
#include "editor/DrumEditorView.h"
#include "resources/Resources.h"
#include "sound/BuiltInSamples.h"
#include "wave/FileUtil.h"
#include "wave/Wave.h"
#include "wave/WaveWindows.h"

#include <csignal>
#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/fileconf.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

namespace {

const char* const kVendor = "Vesker Software";

// A request to end the program from outside (logout, kill) closes the frame
// as the user would, so settings are written and a changed pattern is asked
// about.
void OnTerminateSignal(int)
{
    if (CMainFrame* pFrame = GetApp()->GetMainFrame())
        pFrame->Close(false);
}

} // namespace

wxBEGIN_EVENT_TABLE(CDrumEditorApp, wxApp)
    EVT_MENU(ID_SELECT_DEVICE, CDrumEditorApp::OnSelectDevice)
wxEND_EVENT_TABLE()

CDrumEditorApp* GetApp()
{
    return static_cast<CDrumEditorApp*>(wxTheApp);
}

CDrumEditorApp::CDrumEditorApp()
    : m_pInstanceMap(nullptr), m_nDevice(0), m_nColorScheme(0), m_pEngine(nullptr), m_nSampleHandle(),
      m_nVolumePos(), m_nPanPos(), m_pWave(), m_pDocManager(nullptr), m_pMainFrame(nullptr), m_pConfig(nullptr)
{
    SetAppName("TAKTwerk");
    SetAppDisplayName(wxString::FromUTF8(LoadStringResource(57344)));
    SetVendorName(kVendor);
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

    // 1. The manual, beside the program.
    char szDir[MAX_PATH * 4], szName[MAX_PATH * 4], szExt[MAX_PATH * 4];
    wxString exe = wxStandardPaths::Get().GetExecutablePath();
    if (exe.length() < MAX_PATH * 4) {
        SplitPath(exe.utf8_str(), szDir, szName, szExt);
        m_strHelpFilePath = std::string(szDir) + "/docs/manual.html";
    }

    // 2, 3. The shared block over an "FB" temporary file.
    char szTemp[MAX_PATH];
    MakeTempFileName("FB", szTemp);
    std::string strBlockName = LoadStringResource(61208);
    m_pInstanceMap = new CMappedFile(256, szTemp, TRUE, strBlockName.c_str(), FALSE, TRUE);
    if (!m_pInstanceMap->m_pData) {
        wxMessageBox(wxString::FromUTF8(LoadStringResource(61209)), wxString::FromUTF8(LoadStringResource(61207)),
                     wxOK | wxICON_WARNING);
        return FALSE;
    }
    *(volatile DWORD*)m_pInstanceMap->m_pData = 0;

    // 6, 7, 8. Settings and the recent-file list.
    wxString settings = GetSettingsPath();
    wxFileName::Mkdir(wxFileName(settings).GetPath(), 0700, wxPATH_MKDIR_FULL);
    m_pConfig = new wxFileConfig("TAKTwerk", kVendor, settings, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    m_nDevice = (int)m_pConfig->ReadLong("/SETTINGS/DEVICE", 0);
    m_nColorScheme = (int)m_pConfig->ReadLong("/SETTINGS/COLOR", 0);

    // 10, 11. The engine (which lists the output devices) and the waves that
    // hold the built-in samples.
    m_pEngine = new CDirectSoundEngine;
    for (int row = 0; row < ROW_COUNT; row++)
        m_pWave[row] = new CWave(1, nullptr);

    // 12. The document template.
    // Document string 128: title, name, new-list name, filter, extension, type, type name.
    m_pDocManager = new CDocManager;
    wxArrayString docString = wxSplit(wxString::FromUTF8(LoadStringResource(128)), '\n', 0);
    docString.resize(7);
    wxString strExt = docString[4].AfterFirst('.');
    new wxDocTemplate(m_pDocManager, docString[3], "*." + strExt, wxEmptyString, strExt, docString[5], docString[6],
                      wxCLASSINFO(CDrumEditorDoc), wxCLASSINFO(CDrumEditorView));
    m_pConfig->SetPath("/Recent File List");
    m_pDocManager->FileHistoryLoad(*m_pConfig);
    m_pConfig->SetPath("/");

    // 14. The command line: an optional pattern to open.
    wxString strOpen;
    for (int i = 1; i < argc; i++) {
        wxString arg = argv[i];
        if (!arg.StartsWith("-")) {
            strOpen = arg;
            break;
        }
    }

    // 15-17. Skin, tempo pointer and font.
    LoadColorScheme(m_nColorScheme);
    m_font = wxFont(wxSize(5, 12), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);

    // 18. Frame, document and view.
    m_pMainFrame = new CMainFrame(m_pDocManager);
    SetTopWindow(m_pMainFrame);
    bool bOpened = false;
    if (!strOpen.empty())
        bOpened = m_pDocManager->CreateDocument(wxFileName(strOpen).GetAbsolutePath(), wxDOC_SILENT) != nullptr;
    if (!bOpened && !m_pDocManager->CreateDocument(wxEmptyString, wxDOC_NEW))
        return FALSE;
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

    SetSignalHandler(SIGTERM, OnTerminateSignal);
    return TRUE;
}

int CDrumEditorApp::ExitInstance()
{
    // The waves go first: the engine's release of its buffers reads none of
    // their data.
    for (int row = 0; row < ROW_COUNT; row++) {
        delete m_pWave[row];
        m_pWave[row] = nullptr;
    }
    delete m_pEngine;
    m_pEngine = nullptr;
    delete m_pInstanceMap;
    m_pInstanceMap = nullptr;
    if (m_pConfig) {
        m_pConfig->Write("/SETTINGS/DEVICE", (long)m_nDevice);
        m_pConfig->Write("/SETTINGS/COLOR", (long)m_nColorScheme);
        if (m_pDocManager) {
            m_pConfig->SetPath("/Recent File List");
            m_pDocManager->FileHistorySave(*m_pConfig);
            m_pConfig->SetPath("/");
        }
        m_pConfig->Flush();
        delete m_pConfig;
        m_pConfig = nullptr;
    }
    delete m_pDocManager;
    m_pDocManager = nullptr;
    return wxApp::OnExit();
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
        m_rowWaveImage[nRow] = row.waveImage;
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

// The Select Device dialog arrives with the other dialogs; until then the
// command answers as if it were cancelled and the device stays.
int CDrumEditorApp::RunSelectDeviceDialog(int* pnDevice)
{
    *pnDevice = m_nDevice;
    return wxID_CANCEL;
}

void CDrumEditorApp::SwitchToDevice(int nDevice)
{
    m_pEngine->EnableDevice(FALSE);
    m_pEngine->SelectDevice(nDevice);
    m_pEngine->EnableDevice(TRUE);
}

void CDrumEditorApp::ApplyRowLevels(int nRow)
{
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
        pRows[row].waveImage = m_rowWaveImage[row];
    }
}

void CDrumEditorApp::LoadRowData(const PatternRow* pRows)
{
    m_pEngine->EnableDevice(FALSE);
    for (int row = 0; row < ROW_COUNT; row++)
        m_pEngine->FreeSample(row);
    for (int row = 0; row < ROW_COUNT; row++) {
        LoadRowSample(row, pRows[row]);
        m_nVolumePos[row] = pRows[row].nVolumePos;
        m_nPanPos[row] = pRows[row].nPanPos;
        ApplyRowLevels(row);
    }
    m_pEngine->EnableDevice(TRUE);
}
