// The document's Export command: the save dialog with its format option,
// then the render with a progress window.
#include "app/DrumEditorApp.h"
#include "app/MainFrame.h"
#include "editor/DrumEditorDoc.h"
#include "editor/ExportProgressDlg.h"
#include "editor/model/PatternRender.h"
#include "wave/SoundFileWriter.h"
#include "wave/gui/WaveSaveDlg.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>

void CDrumEditorDoc::OnExport()
{
    WAVEFORMATEX wfxRender = GetRenderFormat();
    wxFileName name(GetUserReadableName());
    CWaveSaveDlg dlg(GetApp()->GetMainFrame(), &wfxRender, name.GetName() + ".wav");
    if (dlg.ShowModal() != wxID_OK)
        return;
    wxString strPath = dlg.GetPath();
    if (strPath.empty())
        return;
    // A name typed without an extension gets the chosen format's (the wave
    // one unless FLAC, Ogg or Opus was chosen); a name ending in .flac, .ogg
    // or .opus asks for that file when no format was chosen.
    if (wxFileName(strPath).GetExt().empty())
        strPath += ContainerExtension(dlg.m_pOutputFormat);
    std::string strError;
    std::vector<BYTE> format = PickOutputFormat(strPath.utf8_string().c_str(), dlg.m_pOutputFormat, &wfxRender, strError);
    if (format.empty()) {
        wxMessageBox(wxString::FromUTF8(strError), wxString::FromUTF8(LoadStringResource(61207)), wxOK | wxICON_WARNING);
        return;
    }
    ExportTo(strPath, reinterpret_cast<const WAVEFORMATEX*>(format.data()));
}

BOOL CDrumEditorDoc::ExportTo(const wxString& strPath, const WAVEFORMATEX* pwfxOut)
{
    PatternData data = GetPatternData();
    std::string strTitle = GetUserReadableName().utf8_string();
    std::string strFile = strPath.utf8_string();
    std::string strError;
    BOOL bOk;
    {
        CExportProgressDlg progress(GetApp()->GetMainFrame());
        progress.Show();
        progress.SetPercent(0);
        ExportRequest request;
        request.pData = &data;
        request.pszPath = strFile.c_str();
        request.pwfxOut = pwfxOut;
        request.pszTitle = strTitle.c_str();
        request.progress = [&progress](int nPercent) { progress.SetPercent(nPercent); };
        bOk = ExportPattern(request, strError);
    }
    if (!bOk)
        wxMessageBox(wxString::Format("Cannot export to \"%s\".\n\n%s", wxFileName(strPath).GetFullName(),
                                      wxString::FromUTF8(strError)),
                     wxString::FromUTF8(LoadStringResource(61207)), wxOK | wxICON_WARNING);
    return bOk;
}
