#include "editor/MidiNoteDlg.h"

#include "editor/model/GmDrumNotes.h"

#include <wx/choice.h>

namespace {

wxString NoteText(UINT nWithName, int nNote)
{
    const char* pszName = GmDrumName(nNote);
    if (!pszName)
        return wxString::Format(wxString::FromUTF8(LoadStringResource(61404)), nNote);
    return wxString::Format(wxString::FromUTF8(LoadStringResource(nWithName)), nNote, wxString::FromUTF8(pszName));
}

} // namespace

CMidiNoteDlg::CMidiNoteDlg(wxWindow* pParent, int nNote, int nDefaultNote)
    : CTemplateDialog(pParent, 241), m_nNote(nNote), m_pNotes(nullptr)
{
    m_pNotes = dynamic_cast<wxChoice*>(GetItem(IDC_MIDI_NOTE));
    if (!m_pNotes)
        return;
    // The first entry follows the row's sound; then every note, named where
    // the drum map names it.
    m_pNotes->Append(NoteText(61402, nDefaultNote));
    for (int n = 0; n <= 127; n++)
        m_pNotes->Append(NoteText(61403, n));
    m_pNotes->SetSelection(nNote >= 0 && nNote <= 127 ? nNote + 1 : 0);
}

bool CMidiNoteDlg::TransferDataFromWindow()
{
    if (m_pNotes && m_pNotes->GetSelection() != wxNOT_FOUND)
        m_nNote = m_pNotes->GetSelection() - 1;
    return true;
}
