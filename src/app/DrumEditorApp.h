// The application object: starts and ends the program and holds the state the
// frame, the document, the view and the skins share.
#pragma once

#include "app/HelpBook.h"
#include "app/RecoveryFile.h"
#include "editor/model/PatternFile.h"
#include "editor/model/PatternRender.h" // g_nVolumeByPos, g_nPanByPos
#include "editor/model/PatternSnapshot.h"
#include "sound/DirectSoundEngine.h"
#include "wave/DataBlock.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/palette.h>

#include <memory>
#include <string>
#include <vector>

class wxFileConfig;
class wxCommandEvent;
class CWave;
class CDocManager;
class CMainFrame;

#define ROW_COUNT 20

class CDrumEditorApp : public wxApp
{
public:
    CDrumEditorApp();
    ~CDrumEditorApp() override;

    bool OnInit() override;
    int OnExit() override;
    BOOL InitInstance();
    int ExitInstance();

    // Loads the twenty built-in samples into rows 0..19 and resets every
    // row's volume and pan.
    void LoadBuiltInSamples();
    void LoadColorScheme(int nScheme);

    // The rows' sounds, volumes and pans as a pattern file carries them, and
    // back: each row takes its sound from the file.
    void GetRowData(PatternRow* pRows) const;
    void LoadRowData(const PatternRow* pRows);

    CMainFrame* GetMainFrame() const { return m_pMainFrame; }
    CDocManager* GetDocManager() const { return m_pDocManager; }
    wxFileConfig* GetConfig() const { return m_pConfig; }
    // Where the settings live: $XDG_CONFIG_HOME/Vesker Software/TAKTwerk.conf
    static wxString GetSettingsPath();

    CMappedFile* m_pInstanceMap;
    int m_nDevice;
    int m_nColorScheme;
    wxBitmap m_bmpBack;
    wxBitmap m_bmpCellOn;
    wxBitmap m_bmpCellOff;
    wxBitmap m_bmpPlayOff;
    wxBitmap m_bmpPlayOn;
    wxBitmap m_bmpProgressFull;
    wxBitmap m_bmpProgressEmpty;
    wxBitmap m_bmpTempoPointer;
    wxBitmap m_bmpKnob;
    wxBitmap m_bmpSlider;
    wxPalette m_palette;
    wxFont m_font;
    CDirectSoundEngine* m_pEngine;
    int m_nSampleHandle[ROW_COUNT];
    int m_nVolumePos[ROW_COUNT];
    int m_nPanPos[ROW_COUNT];
    CWave* m_pWave[ROW_COUNT];
    wxString m_strRowName[ROW_COUNT];
    // Where each row's sound comes from: a built-in resource, or the bytes of
    // a wave file (kept here, since the engine reads them while it holds the
    // sample).
    std::string m_strRowResource[ROW_COUNT];
    CRowWaveImage m_rowWaveImage[ROW_COUNT];
    std::string m_strHelpFilePath;

    // Puts one row's sound into the engine and remembers where it came from.
    void LoadRowSample(int nRow, const PatternRow& row);
    void ApplyRowLevels(int nRow);

    // Row sounds while the pattern may be playing (RowSounds.cpp). A new
    // sound takes over at the row's next hit: a voice of the old one that
    // still sounds plays to its end from a handle of its own, freed once it
    // is silent, so nothing is cut off with a click. With bKeepOnFailure a
    // sound the engine refuses leaves the row as it was (FALSE); without it
    // the row takes the sound anyway and stays silent.
    BOOL SetRowSound(int nRow, const std::string& strResource, const CRowWaveImage& image, const wxString& strName,
                     BOOL bKeepOnFailure);
    // Frees every row's sample (and those still playing out) before the
    // rows are loaded afresh.
    void FreeRowSamples();
    void FreeSilentRetiredSamples();
    // A row as the document's snapshot holds it, and back.
    RowSnapshot GetRowSnapshot(int nRow) const;
    void ApplyRowSnapshot(int nRow, const RowSnapshot& row);

    // Select Device: the dialog gives an index, the device is switched off,
    // selected and switched on again.
    void OnSelectDevice(wxCommandEvent& event);
    // What the dialog answers (wxID_OK with the chosen index, or not).
    int RunSelectDeviceDialog(int* pnDevice);
    void SwitchToDevice(int nDevice);
    // Every row's volume and pan into the engine, as the sliders show them.
    void ApplyAllRowLevels();

    void OnAppAbout(wxCommandEvent& event);
    // Help, the help finder and F1: the manual in its help window.
    void ShowHelp();
    CHelpBook& GetHelpBook() { return m_help; }

    // The document tells of every change of its modified flag.
    void OnDocumentModified(bool bModified);
    CRecoveryFile& GetRecoveryFile() { return m_recovery; }
    // SIGTERM and SIGHUP: settings and a changed pattern are kept and the
    // program ends within a second, asking nothing.
    void Terminate();
    // The frame's poll saw a raise request.
    void OpenHandedOverFiles();
    void WriteSettings();

private:
    void CloseFrameAfterDialogs();
    void HandOverToRunningCopy();
    BOOL MakeInstanceBlock();
    void ReleaseInstanceBlock();
    void OfferRecovery();

    struct RetiredSample
    {
        int nHandle;
        CRowWaveImage image; // what the engine still reads
    };
    std::vector<RetiredSample> m_retiredSamples;

    BOOL m_bHandedOver;  // a second start that gave its work to the running copy
    BOOL m_bTerminating;
    CRecoveryFile m_recovery;
    CHelpBook m_help;
    CDocManager* m_pDocManager;
    CMainFrame* m_pMainFrame;
    wxFileConfig* m_pConfig;

    wxDECLARE_EVENT_TABLE();
};

CDrumEditorApp* GetApp();

