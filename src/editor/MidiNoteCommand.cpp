// The row command MIDI Note...: the note the row is in MIDI files.
#include "editor/DrumEditorView.h"

#include "app/DrumEditorApp.h"
#include "app/MainFrame.h"
#include "editor/DrumEditorDoc.h"
#include "editor/MidiNoteDlg.h"
#include "editor/model/GmDrumNotes.h"

void CDrumEditorView::OnMidiNote()
{
    const int row = m_nContextRow;
    m_nContextRow = -1;
    if (row < 0 || row >= ROW_COUNT)
        return;
    CDrumEditorApp* pApp = GetApp();
    PatternRow soundOnly;
    soundOnly.strResource = pApp->m_strRowResource[row];
    CMidiNoteDlg dlg(pApp->GetMainFrame(), pApp->m_nRowMidiNote[row], RowMidiNote(row, soundOnly));
    if (dlg.ShowModal() != wxID_OK)
        return;
    SetRowMidiNote(row, dlg.m_nNote);
}

// One edit of the pattern: where edits are recorded for undo, this is the
// step to record.
void CDrumEditorView::SetRowMidiNote(int nRow, int nNote)
{
    CDrumEditorApp* pApp = GetApp();
    if (nRow < 0 || nRow >= ROW_COUNT || pApp->m_nRowMidiNote[nRow] == nNote)
        return;
    pApp->m_nRowMidiNote[nRow] = nNote;
    if (CDrumEditorDoc* pDoc = GetDocument())
        pDoc->SetModifiedFlag(TRUE);
}
