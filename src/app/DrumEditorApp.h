// The application object: starts and ends the program and holds the state the
// frame, the document, the view and the skins share.
#pragma once

#include "app/HelpBook.h"
#include "app/RecoveryFile.h"
#include "editor/EditorHost.h"
#include "editor/Skins.h"
#include "midi/ClockFollower.h"
#include "midi/MidiPort.h"
#include "midi/MidiTransport.h"
#include "model/PatternFile.h"
#include "model/RowBank.h"
#include "sound/DirectSoundEngine.h"
#include "wave/DataBlock.h"

#include <wx/timer.h>

#include <wx/app.h>
#include <wx/fileconf.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class wxCommandEvent;
class CWave;
class CDocManager;
class CMainFrame;

class CDrumEditorApp : public wxApp, public CEditorHost
{
public:
    CDrumEditorApp();
    ~CDrumEditorApp() override;

    bool OnInit() override;
    int OnExit() override;
    BOOL InitInstance();
    int ExitInstance();
    // Start-up's second half (StartUp.cpp), run once the grid has first been
    // painted (or a quarter second after the window was shown, if it is not):
    // MIDI and the desktop's registration.
    void FinishStartUp();
    bool IsStartUpFinished() const { return m_bStartUpFinished; }
    // Opens the sound device the first time (StartUp.cpp); later calls do
    // nothing. Run by FinishStartUp, or sooner by whatever needs the sound.
    void StartSound();
    bool IsSoundStarted() const { return m_bSoundStarted; }

    // The skin of scheme nScheme, and the frame drawn with its palette.
    void LoadColorScheme(int nScheme);

    // What the editor reaches the program through.
    CDirectSoundEngine* GetEngine() const override { return m_pEngine; }
    CRowBank& GetRows() override { return m_rows; }
    CSkin& GetSkin() override { return m_skin; }
    wxWindow* GetMainWindow() const override;
    wxWindow* GetViewParent() const override;
    wxFileConfig* GetConfig() const override { return m_pConfig; }
    int GetColorScheme() const override { return m_nColorScheme; }
    void SetColorScheme(int nScheme) override;

    CMainFrame* GetMainFrame() const { return m_pMainFrame; }
    CDocManager* GetDocManager() const { return m_pDocManager; }
    // Where the settings live: $XDG_CONFIG_HOME/Vesker Software/TAKTwerk.conf
    static wxString GetSettingsPath();

    CMappedFile* m_pInstanceMap;
    int m_nDevice;
    int m_nColorScheme;
    CSkin m_skin;
    CDirectSoundEngine* m_pEngine;
    CRowBank m_rows;
    std::string m_strHelpFilePath;

    // Select Device: the dialog gives an index, the device is switched off,
    // selected and switched on again.
    void OnSelectDevice(wxCommandEvent& event);
    // Runs the dialog on pEngine's devices and answers its button; on OK the
    // chosen index (-1 for none) becomes m_nDevice, on Cancel nothing changes.
    int RunSelectDeviceDialog(CSoundEngine* pEngine);
    void SwitchToDevice(int nDevice);
    void OnAppAbout(wxCommandEvent& event);
    // Help, the help finder and F1: the manual in its help window.
    // pszPage opens the manual at that page instead of its contents.
    void ShowHelp(const char* pszPage = nullptr);
    CHelpBook& GetHelpBook() { return m_help; }

    void OnDocumentModified(bool bModified) override;
    CRecoveryFile& GetRecoveryFile() { return m_recovery; }
    // SIGTERM and SIGHUP: settings and a changed pattern are kept and the
    // program ends within a second, asking nothing.
    void Terminate();
    // The frame's poll saw a raise request.
    void OpenHandedOverFiles();
    void WriteSettings();

    // MIDI (AppMidi.cpp): the client opened on the API the settings name,
    // its saved connections made; without one the program plays as before
    // and m_strMidiStatus says why.
    CMidiTransport* GetMidiTransport() override { return m_pMidiPort ? &m_midi : nullptr; }
    void SetMidiInputTarget(HWND hWnd) override { m_hMidiTarget.store(hWnd); }
    const CClockFollower* GetClockFollower() const override
    {
        return m_pMidiPort && m_bFollowClock.load() ? &m_follower : nullptr;
    }
    void SetFollowClock(bool bFollow);
    bool GetFollowClock() const { return m_bFollowClock.load(); }
    void StartMidi();
    void StopMidi();
    CMidiPort* GetMidiPort() const { return m_pMidiPort.get(); }
    const std::string& GetMidiStatus() const { return m_strMidiStatus; }
    // The connections chosen in Select Device (each way the one shown, then
    // the one chosen; "" none) made and kept in the settings; connections a
    // patchbay made stay.
    void SetMidiConnections(const std::string& strInWas, const std::string& strIn, const std::string& strOutWas,
                            const std::string& strOut);
    int m_nMidiApi = MIDI_API_AUTO;
    int m_nMidiInChannel = 0; // 0: any, else 1..16

private:
    std::unique_ptr<CMidiPort> m_pMidiPort;
    CMidiTransport m_midi;
    std::string m_strMidiStatus;
    std::atomic<HWND> m_hMidiTarget{nullptr};
    std::atomic<bool> m_bFollowClock{false};
    CClockFollower m_follower; // fed on the port's reader thread

private:
    // The steps of InitInstance, in its order.
    void FindHelp();
    void ReadSettings();
    void CreateEngine();
    void RegisterDocumentType();
    void LoadSkin();
    BOOL CreateMainWindow(bool* pbOpened);
    void LoadStartSounds(bool bOpened);

    void CloseFrameAfterDialogs();
    void HandOverToRunningCopy();
    BOOL MakeInstanceBlock();
    void ReleaseInstanceBlock();
    void OfferRecovery();

    BOOL m_bHandedOver;  // a second start that gave its work to the running copy
    BOOL m_bTerminating;
    bool m_bStartUpFinished = false;
    bool m_bSoundStarted = false;
    bool m_bOpenedAtStart = false; // the command line's pattern was opened
    std::unique_ptr<wxTimer> m_pFinishTimer; // made in InitInstance, once wx runs
    CRecoveryFile m_recovery;
    CHelpBook m_help;
    CDocManager* m_pDocManager;
    CMainFrame* m_pMainFrame;
    wxFileConfig* m_pConfig;

    wxDECLARE_EVENT_TABLE();
};

CDrumEditorApp* GetApp();

