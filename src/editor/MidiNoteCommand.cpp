// The row command MIDI Note...: the note the row is in MIDI files.
#include "editor/DrumEditorView.h"

#include "editor/DrumEditorDoc.h"
#include "editor/EditorHost.h"
#include "editor/MidiNoteDlg.h"
#include "model/GmDrumNotes.h"
#include "model/RowBank.h"
#include "res/ResourceIds.h"

void CDrumEditorView::OnMidiNote()
{
    const int row = m_nContextRow;
    m_nContextRow = -1;
    if (row < 0 || row >= ROW_COUNT)
        return;
    CEditorHost* pHost = GetEditorHost();
    CRowBank& rows = pHost->GetRows();
    PatternRow soundOnly;
    soundOnly.strResource = rows.m_strRowResource[row];
    CMidiNoteDlg dlg(pHost->GetMainWindow(), rows.m_nRowMidiNote[row], RowMidiNote(row, soundOnly));
    if (dlg.ShowModal() != wxID_OK)
        return;
    SetRowMidiNote(row, dlg.m_nNote);
}

// One undo step; the note the row has already is no edit.
void CDrumEditorView::SetRowMidiNote(int nRow, int nNote)
{
    CRowBank& rows = GetEditorHost()->GetRows();
    if (nRow < 0 || nRow >= ROW_COUNT || rows.m_nRowMidiNote[nRow] == nNote)
        return;
    rows.m_nRowMidiNote[nRow] = nNote;
    if (CDrumEditorDoc* pDoc = GetDocument())
        pDoc->CommitEdit(IDS_UNDO_MIDI_NOTE);
}
