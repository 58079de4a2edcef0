// MIDI Note: which note a row is in MIDI files, or the note of its sound.
#pragma once

#include "gui/TemplateDialog.h"

class wxChoice;

class CMidiNoteDlg : public CTemplateDialog
{
public:
    // nDefaultNote: the note the row has when none is set.
    CMidiNoteDlg(wxWindow* pParent, int nNote, int nDefaultNote);

    bool TransferDataFromWindow() override;

    int m_nNote; // 0..127, or -1 for the note of the row's sound
    wxChoice* m_pNotes;
};
