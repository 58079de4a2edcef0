// The wave-file open dialog: the toolkit's file chooser with a preview panel
// (template 224) that shows the selected wave's format, length, engineer and
// title and plays it through the engine as a streamed sample, so even a long
// file starts at once and is never read whole. FLAC, Ogg, Opus, AIFF, CAF
// and MP3 files show their format, length, artist and title, and their
// first seconds are decoded to be played.
#pragma once

#include "sound/DirectSoundEngine.h"
#include "wave/Wave.h"

#include <wx/filedlg.h>
#include <wx/timer.h>

#include <vector>

class wxConfigBase;

#define IDC_WAVE_PLAY 1002
#define IDC_WAVE_STOP 1003
#define IDC_WAVE_FORMAT 1004
#define IDC_WAVE_LENGTH 1005
#define IDC_WAVE_AUTOPLAY 1008
#define IDC_WAVE_ENGINEER 1015
#define IDC_WAVE_TITLE 1017

class CWaveOpenDlg : public wxFileDialog
{
public:
    // pEngine plays the preview; pConfig keeps Auto Play ("TRACKOPEN",
    // "AUTOPLAY"). Either may be NULL.
    CWaveOpenDlg(wxWindow* pParent, CDirectSoundEngine* pEngine, wxConfigBase* pConfig,
                 const wxString& strTitle = "Open");
    ~CWaveOpenDlg() override;

    // Runs the chooser; however it ends, the preview stops, its sample goes
    // back to the engine and Auto Play is stored.
    int ShowModal() override;

    // A new selection: the file into m_wave and into the engine, the fields
    // filled, and the preview started when Auto Play is on. A file that is
    // not a wave the library reads leaves the fields empty and plays
    // nothing.
    void OnSelectionChange(const wxString& strPath);
    void OnPlay();
    void OnStop();
    void OnAutoPlay(BOOL bChecked);
    void OnTimer(wxTimerEvent& event);

    // The panel's control of a template id, or NULL before the panel is made.
    wxWindow* GetItem(int nId) const;
    // The panel inside the chooser, made when the chooser is shown; also for
    // tests that work it without showing the chooser.
    wxWindow* CreatePanel(wxWindow* pParent);
    const wxString& GetPreviewPath() const { return m_strPreviewPath; }

    int m_nPreviewSample;
    BOOL m_bAutoPlay;
    CWave m_wave;

private:
    void ClosePreview();
    void PreviewSoundFile(CReadOnlyFile& file);
    void SetField(int nId, const wxString& strText);

    CDirectSoundEngine* m_pEngine;
    wxConfigBase* m_pConfig;
    wxTimer m_timer;
    wxWindow* m_pPanel;
    wxString m_strPreviewPath;
    std::vector<BYTE> m_previewSound; // the engine plays it from here
};

// "PCM, 22050 Hz, 16 Bits, Stereo": the codec service's name for the format
// tag (empty when it has none), the rate, the bits and Mono or Stereo.
wxString DescribeWaveFormat(const WAVEFORMATEX* pwfx);

// A filter string of the resources ("A (*.a)|*.a|B|*.*||") as the file
// chooser takes it: the closing bars dropped, and "*.*" as "*", since a
// file name here need not have an extension.
wxString MakeChooserFilter(const std::string& strFilter);
