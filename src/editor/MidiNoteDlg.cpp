#include "editor/MidiNoteDlg.h"

#include "model/GmDrumNotes.h"
#include "res/ResourceIds.h"

#include <wx/choice.h>

namespace {

wxString NoteText(UINT nWithName, int nNote)
{
    const char* pszName = GmDrumName(nNote);
    if (!pszName)
        return wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_MIDI_NOTE_NUMBER)), nNote);
    return wxString::Format(wxString::FromUTF8(LoadStringResource(nWithName)), nNote, wxString::FromUTF8(pszName));
}

} // namespace

CMidiNoteDlg::CMidiNoteDlg(wxWindow* pParent, int nNote, int nDefaultNote)
    : CTemplateDialog(pParent, IDD_MIDI_NOTE), m_nNote(nNote), m_pNotes(nullptr)
{
    m_pNotes = dynamic_cast<wxChoice*>(GetItem(IDC_MIDI_NOTE));
    if (!m_pNotes)
        return;
    // The first entry follows the row's sound; then every note, named where
    // the drum map names it.
    m_pNotes->Append(NoteText(IDS_MIDI_NOTE_OF_SOUND, nDefaultNote));
    for (int n = 0; n <= 127; n++)
        m_pNotes->Append(NoteText(IDS_MIDI_NOTE_NAMED, n));
    m_pNotes->SetSelection(nNote >= 0 && nNote <= 127 ? nNote + 1 : 0);
}

bool CMidiNoteDlg::TransferDataFromWindow()
{
    if (m_pNotes && m_pNotes->GetSelection() != wxNOT_FOUND)
        m_nNote = m_pNotes->GetSelection() - 1;
    return true;
}
