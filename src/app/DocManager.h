// The document manager: one document, one view and one frame for the whole
// run. New and Open reuse the document, and a file that cannot be opened
// leaves the pattern on screen as it was.
#pragma once

#include <wx/docview.h>

class CDrumEditorDoc;

class CDocManager : public wxDocManager
{
public:
    CDocManager();

    wxFileHistory* OnCreateFileHistory() override;
    void AddFileToHistory(const wxString& file) override;
    void RemoveFileFromHistory(size_t i) override;
    wxString MakeNewDocumentName() override;
    // The one document type reads patterns and MIDI files alike, whatever
    // the file's name says; the document decides by its bytes.
    wxDocTemplate* FindTemplateForPath(const wxString& path) override;

    // New and Open on the one document, as the menu commands do them.
    bool NewPattern();
    bool OpenPattern(const wxString& path);

private:
    CDrumEditorDoc* GetPatternDoc() const;
    void OnFileNew(wxCommandEvent& event);
    void OnFileOpen(wxCommandEvent& event);
    void OnMRUFile(wxCommandEvent& event);
    void OnUpdateAlwaysOn(wxUpdateUIEvent& event);
    void InitialUpdate();

    wxDECLARE_EVENT_TABLE();
};
