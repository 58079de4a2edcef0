// The document's Export MIDI File command: a file name, then the pattern as
// a standard MIDI file.
#include "app/DrumEditorApp.h"
#include "app/MainFrame.h"
#include "editor/DrumEditorDoc.h"
#include "editor/PathText.h"
#include "editor/model/MidiFile.h"
#include "resources/Resources.h"
#include "wave/gui/WaveOpenDlg.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

void CDrumEditorDoc::OnExportMidi()
{
    wxFileName name(GetUserReadableName());
    wxString strFolder = GetFilename().empty() ? wxString() : wxFileName(GetFilename()).GetPath();
    wxFileDialog dlg(GetApp()->GetMainFrame(), wxString::FromUTF8(LoadStringResource(61400)), strFolder,
                     name.GetName() + ".mid", MakeChooserFilter(LoadStringResource(61401)),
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
    wxMessageBox(wxString::Format(wxString::FromUTF8(LoadStringResource(61305)), PathDisplayName(strPath),
                                  wxString::FromUTF8(strError)),
                 wxString::FromUTF8(LoadStringResource(61207)), wxOK | wxICON_WARNING);
    return FALSE;
}
