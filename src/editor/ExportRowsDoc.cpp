// The document's Export Rows command: a folder, then one wave file per row
// that has hits, each that row alone, with a progress window.
#include "app/DrumEditorApp.h"
#include "app/MainFrame.h"
#include "editor/DrumEditorDoc.h"
#include "editor/ExportProgressDlg.h"
#include "editor/PathText.h"
#include "editor/model/PatternRender.h"
#include "resources/Resources.h"

#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

void CDrumEditorDoc::OnExportRows()
{
    wxString strFolder = GetFilename().empty() ? wxString() : wxFileName(GetFilename()).GetPath();
    wxDirDialog dlg(GetApp()->GetMainFrame(), wxString::FromUTF8(LoadStringResource(61407)), strFolder,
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
        CExportProgressDlg progress(GetApp()->GetMainFrame());
        progress.Show();
        progress.SetPercent(0);
        ExportRequest request;
        request.pData = &data;
        std::string strTitle = GetUserReadableName().utf8_string();
        request.pszTitle = strTitle.c_str();
        request.progress = [&progress](int nPercent) { progress.SetPercent(nPercent); };
        // The rows as the program plays them: 22,050 Hz 16-bit stereo.
        bOk = ExportPatternStems(request, strDir.c_str(), nullptr, strError);
    }
    if (!bOk)
        wxMessageBox(wxString::Format(wxString::FromUTF8(LoadStringResource(61305)), PathDisplayName(strFolder),
                                      wxString::FromUTF8(strError)),
                     wxString::FromUTF8(LoadStringResource(61207)), wxOK | wxICON_WARNING);
    return bOk;
}
