// The wave-file save dialog: names the file to write and, with Options,
// lets the user choose its output format. Its panel (template 225) shows
// the format the sound will be written in.
#pragma once

#include "platform/wintypes.h"

#include <wx/filedlg.h>

#define WAVE_SAVE_FORMAT_BYTES 2048

class CWaveSaveDlg : public wxFileDialog
{
public:
    // pwfxCurrent: the format of the sound to be written; not owned.
    CWaveSaveDlg(wxWindow* pParent, const WAVEFORMATEX* pwfxCurrent, const wxString& strDefaultName = wxString());
    ~CWaveSaveDlg() override;

    // An earlier choice to start from, as if Options had given it (whole,
    // with its extra bytes; NULL clears it).
    void SetOutputFormat(const WAVEFORMATEX* pwfx);
    // Options: runs the format chooser, opened on the last choice; a choice
    // replaces the last one.
    void OnOptions();
    // The text of the panel's format field.
    wxString GetFormatText() const;

    // NULL until Options (or SetOutputFormat) gave a format; then a heap
    // buffer the dialog owns and frees with itself, so the caller reads it
    // after ShowModal.
    WAVEFORMATEX* m_pOutputFormat;
    const WAVEFORMATEX* m_pCurrentFormat;

private:
    static wxWindow* CreatePanel(wxWindow* pParent);
    void SetFormatText(const WAVEFORMATEX* pwfx);

    wxWindow* m_pPanel;
};
