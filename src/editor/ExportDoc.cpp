// The document's Export command: the save dialog with its format option,
// then the render with a progress window.
#include "editor/DrumEditorDoc.h"
#include "editor/EditorHost.h"
#include "editor/ExportProgressDlg.h"
#include "model/PatternRender.h"
#include "wavegui/WaveSaveDlg.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>

void CDrumEditorDoc::OnExport()
{
    WAVEFORMATEX wfxRender = GetRenderFormat();
    wxFileName name(GetUserReadableName());
    CWaveSaveDlg dlg(GetEditorHost()->GetMainWindow(), &wfxRender, name.GetName() + ".wav");
    if (dlg.ShowModal() != wxID_OK)
        return;
    wxString strPath = dlg.GetPath();
    if (strPath.empty())
        return;
    // A name typed without an extension gets the wave one, as the filter
    // suggests.
    if (wxFileName(strPath).GetExt().empty())
        strPath += ".wav";
    ExportTo(strPath, dlg.m_pOutputFormat ? dlg.m_pOutputFormat : &wfxRender);
}

BOOL CDrumEditorDoc::ExportTo(const wxString& strPath, const WAVEFORMATEX* pwfxOut)
{
    PatternData data = GetPatternData();
    std::string strTitle = GetUserReadableName().utf8_string();
    std::string strFile = strPath.utf8_string();
    std::string strError;
    BOOL bOk;
    {
        CExportProgressDlg progress(GetEditorHost()->GetMainWindow());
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
