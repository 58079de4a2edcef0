// The document's Export Rows command: a folder, then one wave file per row
// that has hits, each that row alone, with a progress window.
#include "editor/DrumEditorDoc.h"
#include "editor/EditorHost.h"
#include "editor/ExportProgressDlg.h"
#include "editor/PathText.h"
#include "model/PatternRender.h"
#include "platform/resources/Resources.h"
#include "res/ResourceIds.h"

#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

void CDrumEditorDoc::OnExportRows()
{
    wxString strFolder = GetFilename().empty() ? wxString() : wxFileName(GetFilename()).GetPath();
    wxDirDialog dlg(GetEditorHost()->GetMainWindow(), wxString::FromUTF8(LoadStringResource(IDS_EXPORT_ROWS_TITLE)), strFolder,
                    wxDD_DEFAULT_STYLE);
    if (dlg.ShowModal() != wxID_OK || dlg.GetPath().empty())
        return;
    ExportRowsTo(dlg.GetPath());
}

BOOL CDrumEditorDoc::ExportRowsTo(const wxString& strFolder)
{
    PatternData data = GetPatternData();
    std::string strDir = PathBytes(strFolder);
    std::string strError;
    BOOL bOk;
    {
        CExportProgressDlg progress(GetEditorHost()->GetMainWindow());
        progress.Show();
        progress.SetPercent(0);
        ExportRequest request;
        request.pData = &data;
        std::string strTitle = GetUserReadableName().utf8_string();
        request.pszTitle = strTitle.c_str();
        request.progress = [&progress](int nPercent) { progress.SetPercent(nPercent); };
        // The rows at 44,100 Hz 16-bit stereo, rendered at that rate.
        bOk = ExportPatternStems(request, strDir.c_str(), nullptr, strError);
    }
    if (!bOk)
        wxMessageBox(wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_CANNOT_EXPORT)), PathDisplayName(strFolder),
                                      wxString::FromUTF8(strError)),
                     wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)), wxOK | wxICON_WARNING);
    return bOk;
}
