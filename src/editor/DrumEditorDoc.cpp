#include "editor/DrumEditorDoc.h"

#include "app/CommandIds.h"
#include "app/DrumEditorApp.h"
#include "editor/TrackLengthDlg.h"

#include <cstring>
#include <wx/filename.h>
#include <wx/msgdlg.h>

wxIMPLEMENT_DYNAMIC_CLASS(CDrumEditorDoc, wxDocument);

CDrumEditorDoc::CDrumEditorDoc()
    : m_nStepPeriod(250), m_nSpeedDivisor(1), m_nGrid(), m_nBars(4), m_bFirstNew(TRUE)
{
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnExport(); }, WxCommandId(ID_FILE_EXPORT));
}

bool CDrumEditorDoc::OnNewDocument()
{
    // What the framework's New does before the pattern is reset: stop and
    // discard the old contents, forget the path, clear the modified flag.
    DeleteContents();
    if (!wxDocument::OnNewDocument())
        return false;
    Modify(false);

    m_nStepPeriod = 250;
    m_nSpeedDivisor = 1;
    if (m_bFirstNew) {
        // The start-up New asks nothing; the engine is not set up yet, so the
        // application loads the built-in samples itself later.
        m_nBars = 4;
        m_bFirstNew = FALSE;
    } else {
        CTrackLengthDlg dlg(nullptr);
        dlg.m_nLength = 2;
        dlg.ShowModal();
        static const LONG s_anBars[] = {1, 2, 4};
        if (dlg.m_nLength >= 0 && dlg.m_nLength <= 2) {
            m_nBars = s_anBars[dlg.m_nLength];
        } else if (dlg.m_nLength == 3) {
            m_nBars = 4;
            m_nSpeedDivisor = 2;
        } else {
            m_nBars = 4;
        }
        GetApp()->LoadBuiltInSamples();
    }
    std::memset(m_nGrid, 0, sizeof(m_nGrid));
    return true;
}

bool CDrumEditorDoc::DeleteContents()
{
    CUpdateHint hint(HINT_CONTENTS_DISCARDED);
    UpdateAllViews(nullptr, &hint);
    return wxDocument::DeleteContents();
}

bool CDrumEditorDoc::IsModified() const
{
    return wxDocument::IsModified();
}

void CDrumEditorDoc::SetModifiedFlag(BOOL bModified)
{
    Modify(bModified != FALSE);
}

PatternData CDrumEditorDoc::GetPatternData() const
{
    PatternData data;
    data.nStepPeriod = m_nStepPeriod;
    data.nSpeedDivisor = m_nSpeedDivisor;
    data.nBars = m_nBars;
    std::memcpy(data.nGrid, m_nGrid, sizeof(m_nGrid));
    GetApp()->GetRowData(data.rows);
    return data;
}

void CDrumEditorDoc::ApplyPatternData(const PatternData& data)
{
    m_nStepPeriod = data.nStepPeriod;
    m_nSpeedDivisor = data.nSpeedDivisor;
    m_nBars = data.nBars;
    std::memcpy(m_nGrid, data.nGrid, sizeof(m_nGrid));
    GetApp()->LoadRowData(data.rows);
}

bool CDrumEditorDoc::DoSaveDocument(const wxString& file)
{
    std::string strError;
    if (!SavePatternFile(file.utf8_str(), GetPatternData(), strError)) {
        wxMessageBox(wxString::Format("Cannot save \"%s\".\n\n%s", wxFileName(file).GetFullName(),
                                      wxString::FromUTF8(strError)),
                     "TAKTwerk", wxOK | wxICON_WARNING);
        return false;
    }
    return true;
}

bool CDrumEditorDoc::DoOpenDocument(const wxString& file)
{
    // Read and check everything first: a file that is refused leaves the
    // pattern on screen as it was.
    PatternData data;
    std::string strError;
    if (!LoadPatternFile(file.utf8_str(), data, strError)) {
        wxMessageBox(wxString::Format("Cannot open \"%s\".\n\n%s", wxFileName(file).GetFullName(),
                                      wxString::FromUTF8(strError)),
                     "TAKTwerk", wxOK | wxICON_WARNING);
        return false;
    }
    DeleteContents();
    ApplyPatternData(data);
    SetTitle(wxFileName(file).GetFullName());
    return true;
}
