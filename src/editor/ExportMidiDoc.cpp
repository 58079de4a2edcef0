// The document's Export MIDI File command: a file name, then the pattern as
// a standard MIDI file.
#include "editor/DrumEditorDoc.h"
#include "editor/EditorHost.h"
#include "editor/PathText.h"
#include "model/MidiFile.h"
#include "platform/resources/Resources.h"
#include "res/ResourceIds.h"
#include "wavegui/WaveOpenDlg.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

void CDrumEditorDoc::OnExportMidi()
{
    wxFileName name(GetUserReadableName());
    wxString strFolder = GetFilename().empty() ? wxString() : wxFileName(GetFilename()).GetPath();
    wxFileDialog dlg(GetEditorHost()->GetMainWindow(), wxString::FromUTF8(LoadStringResource(IDS_EXPORT_MIDI_TITLE)), strFolder,
                     name.GetName() + ".mid", MakeChooserFilter(LoadStringResource(IDS_MIDI_FILTER)),
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK || dlg.GetPath().empty())
        return;
    wxString strPath = dlg.GetPath();
    if (wxFileName(strPath).GetExt().empty())
        strPath += ".mid";
    ExportMidiTo(strPath);
}

BOOL CDrumEditorDoc::ExportMidiTo(const wxString& strPath)
{
    std::string strError;
    if (SaveMidiFile(PathBytes(strPath).c_str(), GetPatternData(), 1, strError))
        return TRUE;
    wxMessageBox(wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_CANNOT_EXPORT)), PathDisplayName(strPath),
                                  wxString::FromUTF8(strError)),
                 wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)), wxOK | wxICON_WARNING);
    return FALSE;
}
