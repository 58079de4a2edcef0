#include "editor/DrumEditorDoc.h"

#include "editor/EditorHost.h"
#include "editor/PathText.h"
#include "editor/TrackLengthDlg.h"
#include "gui/CommandIds.h"
#include "model/MidiFile.h"
#include "model/PatternRender.h"
#include "model/RowBank.h"
#include "platform/resources/Resources.h"
#include "sound/DirectSoundEngine.h"
#include "res/ResourceIds.h"

#include <algorithm>
#include <cstring>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/wfstream.h>

wxIMPLEMENT_DYNAMIC_CLASS(CDrumEditorDoc, wxDocument);

bool IsMidiFile(const wxString& strPath)
{
    BYTE abHead[4] = {};
    {
        wxLogNull noLog;
        wxFileInputStream in(strPath);
        if (in.IsOk())
            in.Read(abHead, sizeof(abHead));
    }
    if (IsMidiImage(abHead, sizeof(abHead)))
        return true;
    // A damaged MIDI file is still told as one, so its message says what is wrong.
    wxString strExt = wxFileName(strPath).GetExt().Lower();
    return (strExt == "mid" || strExt == "midi") && std::memcmp(abHead, "RIFF", 4) != 0;
}

CDrumEditorDoc::CDrumEditorDoc()
    : m_nStepPeriod(250), m_nSpeedDivisor(1), m_nGrid(), m_nBars(4), m_bFirstNew(TRUE)
{
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnExport(); }, WxCommandId(ID_FILE_EXPORT));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnExportMidi(); }, WxCommandId(ID_FILE_EXPORT_MIDI));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnExportRows(); }, WxCommandId(ID_FILE_EXPORT_ROWS));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Undo(); }, wxID_UNDO);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Redo(); }, wxID_REDO);
    Bind(wxEVT_UPDATE_UI, &CDrumEditorDoc::OnUpdateUndo, this, wxID_UNDO);
    Bind(wxEVT_UPDATE_UI, &CDrumEditorDoc::OnUpdateRedo, this, wxID_REDO);
}

bool CDrumEditorDoc::OnNewDocument()
{
    // New is a step of the history, so the document before it is first
    // committed whole and its name kept for the undo.
    const bool bFirstNew = m_bFirstNew;
    const UndoIdentity before = GetIdentity();
    if (!bFirstNew)
        m_history.Commit(GetSnapshot(), IDS_UNDO_EDIT);
    // What the framework's New does before the pattern is reset: stop and
    // discard the old contents, forget the path, clear the modified flag.
    DeleteContents();
    if (!wxDocument::OnNewDocument())
        return false;
    // The modified flag is cleared once the step below is made: until then
    // the old document's save point is its own.

    m_nStepPeriod = 250;
    m_nSpeedDivisor = 1;
    m_nTempo = 0;
    m_nSwing = SWING_STRAIGHT_PERCENT;
    m_nSwingNote = 16;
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
        GetEditorHost()->GetRows().LoadBuiltInSamples(GetEditorHost()->GetEngine());
    }
    std::memset(m_nGrid, 0, sizeof(m_nGrid));
    // The first New comes before the rows have their sounds; the
    // application starts the history once they have.
    if (bFirstNew)
        m_history.Reset(GetSnapshot());
    else
        m_history.CommitNew(GetSnapshot(), IDS_UNDO_NEW, before);
    SyncModified();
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

void CDrumEditorDoc::Modify(bool bModified)
{
    // Told from outside the history: what is on screen is committed. A
    // change no step knows (a restored pattern) leaves no state saved; being
    // told "unchanged" (changes let go at "save changes?") moves no save
    // point, only a save does.
    if (!m_bSyncingModified) {
        m_history.Commit(GetSnapshot(), IDS_UNDO_EDIT);
        if (bModified)
            m_history.ForgetSavePoint();
    }
    wxDocument::Modify(bModified);
    GetEditorHost()->OnDocumentModified(bModified);
}

void CDrumEditorDoc::SetTempo(LONG nTempo)
{
    m_nTempo = std::clamp<LONG>(nTempo, TEMPO_EXACT_MIN, TEMPO_EXACT_MAX);
    // What a reader that knows only the period plays.
    m_nStepPeriod = NearestStepPeriod(m_nTempo);
}

PatternData CDrumEditorDoc::GetPatternData() const
{
    PatternData data;
    data.nStepPeriod = m_nStepPeriod;
    data.nSpeedDivisor = m_nSpeedDivisor;
    data.nBars = m_nBars;
    data.nTempo = m_nTempo;
    data.nSwing = m_nSwing;
    data.nSwingNote = m_nSwingNote;
    std::memcpy(data.nGrid, m_nGrid, sizeof(m_nGrid));
    GetEditorHost()->GetRows().GetRowData(data.rows);
    return data;
}

std::vector<std::string> CDrumEditorDoc::ApplyPatternData(const PatternData& data)
{
    m_nStepPeriod = data.nStepPeriod;
    m_nSpeedDivisor = data.nSpeedDivisor;
    m_nBars = data.nBars;
    m_nTempo = data.nTempo;
    m_nSwing = data.nSwing;
    m_nSwingNote = data.nSwingNote;
    std::memcpy(m_nGrid, data.nGrid, sizeof(m_nGrid));
    std::vector<std::string> notes = data.rowNotes;
    LoadRows(data.rows, notes);
    // The rows are a pattern's now, so even a document opened at start-up
    // gets a New that asks its length and brings the built-in sounds back.
    m_bFirstNew = FALSE;
    return notes;
}

void CDrumEditorDoc::LoadRows(const PatternRow* pRows, std::vector<std::string>& notes)
{
    CEditorHost* pHost = GetEditorHost();
    CDirectSoundEngine* pEngine = pHost->GetEngine();
    // With the device off a load makes no buffers, so a sound that is then
    // refused never takes its memory.
    pEngine->EnableDevice(FALSE);
    pHost->GetRows().FreeRowSamples(pEngine);
    DWORD cbHeld = 0;
    for (int row = 0; row < ROW_COUNT; row++) {
        pHost->GetRows().LoadRowSample(pEngine, row, pRows[row]);
        int nSample = pHost->GetRows().m_nSampleHandle[row];
        bool bOwnSound = !pRows[row].strResource.empty() || !pRows[row].waveImage.empty();
        std::string strFault = bOwnSound ? RowSoundFault(*pEngine, nSample, cbHeld) : "";
        if (!strFault.empty()) {
            notes.push_back(RowLabel(row, pRows[row]) + ": " + strFault);
            PatternRow builtIn = pRows[row];
            SetBuiltInSound(row, builtIn);
            pEngine->FreeSample(nSample);
            pHost->GetRows().LoadRowSample(pEngine, row, builtIn);
            nSample = pHost->GetRows().m_nSampleHandle[row];
        }
        if (pEngine->IsSampleLoaded(nSample))
            cbHeld += pEngine->m_pSample[nSample]->cbPlay;
        pHost->GetRows().m_nVolumePos[row] = pRows[row].nVolumePos;
        pHost->GetRows().m_nPanPos[row] = pRows[row].nPanPos;
        pHost->GetRows().ApplyRowLevels(pEngine, row);
    }
    pEngine->EnableDevice(TRUE);
}

bool CDrumEditorDoc::DoSaveDocument(const wxString& file)
{
    std::string strError;
    m_history.Commit(GetSnapshot(), IDS_UNDO_EDIT);
    if (!SavePatternFile(PathBytes(file).c_str(), GetPatternData(), strError)) {
        wxMessageBox(wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_CANNOT_SAVE)), PathDisplayName(file),
                                      wxString::FromUTF8(strError)),
                     wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)), wxOK | wxICON_WARNING);
        return false;
    }
    m_history.MarkSaved();
    return true;
}

bool CDrumEditorDoc::OnOpenDocument(const wxString& file)
{
    m_bOpenedMidi = false;
    if (!wxDocument::OnOpenDocument(file))
        return false;
    if (m_bOpenedMidi) {
        // Untitled, as after New: Save asks where the pattern goes.
        wxString strName = GetDocumentManager() ? GetDocumentManager()->MakeNewDocumentName() : wxString("Untitled");
        SetTitle(strName);
        SetFilename(strName, true);
        SetDocumentSaved(false);
        Modify(true);
    }
    return true;
}

bool CDrumEditorDoc::OpenMidiFile(const wxString& file)
{
    PatternData data;
    std::vector<std::string> notPlaced;
    std::string strError;
    if (!LoadMidiFile(PathBytes(file).c_str(), data, notPlaced, strError)) {
        wxMessageBox(wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_CANNOT_OPEN)), PathDisplayName(file),
                                      wxString::FromUTF8(strError)),
                     wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)), wxOK | wxICON_WARNING);
        return false;
    }
    DeleteContents();
    ApplyPatternData(data);
    // Another document, as after any open: what was done to the one before
    // cannot be undone here.
    m_history.Reset(GetSnapshot());
    m_bOpenedMidi = true;
    if (!notPlaced.empty()) {
        wxString strText = wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_MIDI_NOT_PLACED)), PathDisplayName(file));
        for (const std::string& strLine : notPlaced)
            strText += "\n" + wxString::FromUTF8(strLine);
        wxMessageBox(strText, wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)), wxOK | wxICON_WARNING);
    }
    return true;
}

bool CDrumEditorDoc::DoOpenDocument(const wxString& file)
{
    if (IsMidiFile(file))
        return OpenMidiFile(file);
    // Read and check everything first: a file that is refused leaves the
    // pattern on screen as it was.
    PatternData data;
    std::string strError;
    if (!LoadPatternFile(PathBytes(file).c_str(), data, strError)) {
        wxMessageBox(wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_CANNOT_OPEN)), PathDisplayName(file),
                                      wxString::FromUTF8(strError)),
                     wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)), wxOK | wxICON_WARNING);
        return false;
    }
    DeleteContents();
    std::vector<std::string> notes = ApplyPatternData(data);
    // Another document: what was done to the one before cannot be undone here.
    m_history.Reset(GetSnapshot());
    SetTitle(PathDisplayName(file));
    if (!notes.empty()) {
        wxString strText = wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_ROWS_FELL_BACK)), PathDisplayName(file));
        for (const std::string& strNote : notes)
            strText += "\n" + wxString::FromUTF8(strNote);
        wxMessageBox(strText, wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)), wxOK | wxICON_WARNING);
    }
    return true;
}
