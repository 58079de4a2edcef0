#include "app/DocManager.h"

#include "app/DrumEditorApp.h"
#include "app/MainFrame.h"
#include "editor/DrumEditorDoc.h"
#include "editor/DrumEditorView.h"
#include "editor/PathText.h"
#include "platform/resources/Resources.h"
#include "res/ResourceIds.h"

#include <sys/stat.h>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

wxBEGIN_EVENT_TABLE(CDocManager, wxDocManager)
    EVT_MENU(wxID_NEW, CDocManager::OnFileNew)
    EVT_MENU(wxID_OPEN, CDocManager::OnFileOpen)
    EVT_MENU_RANGE(wxID_FILE1, wxID_FILE4, CDocManager::OnMRUFile)
    EVT_UPDATE_UI(wxID_NEW, CDocManager::OnUpdateAlwaysOn)
    EVT_UPDATE_UI(wxID_OPEN, CDocManager::OnUpdateAlwaysOn)
    EVT_UPDATE_UI(wxID_SAVE, CDocManager::OnUpdateAlwaysOn)
    EVT_UPDATE_UI(wxID_SAVEAS, CDocManager::OnUpdateAlwaysOn)
wxEND_EVENT_TABLE()

// Initialize() runs here rather than in the base constructor, so that our
// OnCreateFileHistory is the one called.
CDocManager::CDocManager() : wxDocManager(0, false)
{
    Initialize();
    SetMaxDocsOpen(1);
}

wxFileHistory* CDocManager::OnCreateFileHistory()
{
    return new wxFileHistory(4);
}

void CDocManager::AddFileToHistory(const wxString& file)
{
    wxDocManager::AddFileToHistory(file);
    if (CMainFrame* pFrame = GetApp()->GetMainFrame())
        pFrame->UpdateRecentFiles();
}

void CDocManager::RemoveFileFromHistory(size_t i)
{
    wxDocManager::RemoveFileFromHistory(i);
    if (CMainFrame* pFrame = GetApp()->GetMainFrame())
        pFrame->UpdateRecentFiles();
}

wxString CDocManager::MakeNewDocumentName()
{
    return "Untitled";
}

CDrumEditorDoc* CDocManager::GetPatternDoc() const
{
    return dynamic_cast<CDrumEditorDoc*>(GetCurrentDocument());
}

void CDocManager::InitialUpdate()
{
    CDrumEditorDoc* pDoc = GetPatternDoc();
    if (!pDoc)
        return;
    if (auto* pView = dynamic_cast<CDrumEditorView*>(pDoc->GetFirstView())) {
        pView->OnChangeFilename();
        pView->OnInitialUpdate();
    }
}

bool CDocManager::NewPattern()
{
    CDrumEditorDoc* pDoc = GetPatternDoc();
    if (!pDoc)
        return CreateNewDocument() != nullptr;
    if (!pDoc->OnSaveModified())
        return false;
    if (!pDoc->OnNewDocument())
        return false;
    InitialUpdate();
    return true;
}

bool CDocManager::OpenPattern(const wxString& path)
{
    CDrumEditorDoc* pDoc = GetPatternDoc();
    if (!pDoc)
        return CreateDocument(path, wxDOC_SILENT) != nullptr;
    if (!pDoc->OnOpenDocument(path))
        return false;
    AddFileToHistory(path);
    InitialUpdate();
    return true;
}

void CDocManager::OnFileNew(wxCommandEvent&)
{
    NewPattern();
}

void CDocManager::OnFileOpen(wxCommandEvent&)
{
    CDrumEditorDoc* pDoc = GetPatternDoc();
    if (pDoc && !pDoc->OnSaveModified())
        return;
    wxString filter = _("All Files (*.*)|*");
    if (!GetTemplates().empty()) {
        wxDocTemplate* pTemplate = static_cast<wxDocTemplate*>(GetTemplates().GetFirst()->GetData());
        filter = pTemplate->GetDescription() + " (" + pTemplate->GetFileFilter() + ")|" + pTemplate->GetFileFilter() +
                 "|" + filter;
    }
    wxFileDialog dlg(GetApp()->GetMainFrame(), "Open", GetLastDirectory(), wxEmptyString, filter,
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK)
        return;
    SetLastDirectory(wxFileName(dlg.GetPath()).GetPath());
    OpenPattern(dlg.GetPath());
}

void CDocManager::OnMRUFile(wxCommandEvent& event)
{
    size_t n = (size_t)(event.GetId() - wxID_FILE1);
    wxFileHistory* pHistory = GetFileHistory();
    if (!pHistory || n >= pHistory->GetCount())
        return;
    wxString path = pHistory->GetHistoryFile(n);
    struct stat st;
    if (stat(PathBytes(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        wxMessageBox(wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_RECENT_FILE_GONE)), path),
                     wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)), wxOK | wxICON_WARNING);
        RemoveFileFromHistory(n);
        return;
    }
    CDrumEditorDoc* pDoc = GetPatternDoc();
    if (pDoc && !pDoc->OnSaveModified())
        return;
    OpenPattern(path);
}

void CDocManager::OnUpdateAlwaysOn(wxUpdateUIEvent& event)
{
    event.Enable(true);
}
