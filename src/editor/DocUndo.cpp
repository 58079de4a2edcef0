// Undo and redo of the pattern: the document's side of the history, which
// knows where the pattern and the rows live and how to put them back.
#include "editor/DrumEditorDoc.h"

#include "editor/DrumEditorView.h"
#include "editor/EditorHost.h"
#include "res/ResourceIds.h"
#include "model/RowBank.h"
#include "platform/resources/Resources.h"

#include <cstring>

namespace {

wxString MenuText(int nBare, int nWithWhat, int nWhat)
{
    if (!nWhat)
        return wxString::FromUTF8(LoadStringResource(nBare));
    return wxString::Format(wxString::FromUTF8(LoadStringResource(nWithWhat)),
                            wxString::FromUTF8(LoadStringResource(nWhat)));
}

} // namespace

PatternSnapshot CDrumEditorDoc::GetSnapshot() const
{
    PatternSnapshot s;
    s.nStepPeriod = m_nStepPeriod;
    s.nSpeedDivisor = m_nSpeedDivisor;
    s.nBars = m_nBars;
    s.nTempo = m_nTempo;
    s.nSwing = m_nSwing;
    s.nSwingNote = m_nSwingNote;
    std::memcpy(s.nGrid, m_nGrid, sizeof(s.nGrid));
    for (int r = 0; r < ROW_COUNT; r++)
        s.rows[r] = GetEditorHost()->GetRows().GetRowSnapshot(r);
    return s;
}

void CDrumEditorDoc::ApplySnapshot(const PatternSnapshot& state)
{
    // The running sequencer reads these at its next step.
    m_nStepPeriod = state.nStepPeriod;
    m_nSpeedDivisor = state.nSpeedDivisor;
    m_nBars = state.nBars;
    m_nTempo = state.nTempo;
    m_nSwing = state.nSwing;
    m_nSwingNote = state.nSwingNote;
    std::memcpy(m_nGrid, state.nGrid, sizeof(m_nGrid));
    CRowBank& rows = GetEditorHost()->GetRows();
    auto* pView = dynamic_cast<CDrumEditorView*>(GetFirstView());
    for (int r = 0; r < ROW_COUNT; r++) {
        if (state.rows[r].SameAs(rows.GetRowSnapshot(r)))
            continue;
        rows.ApplyRowSnapshot(GetEditorHost()->GetEngine(), r, state.rows[r]);
        // The sliders show the new levels at once, so a notification they
        // posted for the old ones is known for stale when it comes.
        if (pView) {
            pView->SyncVolumeSlider(r);
            pView->SyncPanSlider(r);
        }
    }
    if (pView)
        pView->OnPatternRestored();
}

void CDrumEditorDoc::SyncModified(bool bUnderWay)
{
    m_bSyncingModified = true;
    Modify(bUnderWay || !m_history.IsAtSavePoint());
    m_bSyncingModified = false;
}

void CDrumEditorDoc::CommitEdit(int nWhat)
{
    m_history.Commit(GetSnapshot(), nWhat);
    SyncModified();
}

void CDrumEditorDoc::NoteEditUnderWay()
{
    SyncModified(true);
}

void CDrumEditorDoc::ResetHistory()
{
    m_history.Reset(GetSnapshot());
    if (IsModified())
        m_history.ForgetSavePoint();
}

UndoIdentity CDrumEditorDoc::GetIdentity() const
{
    return UndoIdentity{GetFilename().utf8_string(), GetTitle().utf8_string(), GetDocumentSaved()};
}

void CDrumEditorDoc::SetIdentity(const UndoIdentity& identity)
{
    SetTitle(wxString::FromUTF8(identity.strTitle));
    SetFilename(wxString::FromUTF8(identity.strPath), true);
    SetDocumentSaved(identity.bSavedYet);
}

// A drag still under way ends there and is a step of its own, so that Undo
// takes back the whole of it and a drag never spans an undo.
static void EndDrags(CDrumEditorDoc* pDoc)
{
    if (auto* pView = dynamic_cast<CDrumEditorView*>(pDoc->GetFirstView()))
        pView->EndMouseDrags();
}

BOOL CDrumEditorDoc::Undo()
{
    EndDrags(this);
    m_history.Commit(GetSnapshot(), IDS_UNDO_EDIT);
    if (!m_history.CanUndo())
        return FALSE;
    UndoIdentity identity = GetIdentity();
    if (m_history.Undo(identity))
        SetIdentity(identity);
    ApplySnapshot(m_history.GetState());
    SyncModified();
    return TRUE;
}

BOOL CDrumEditorDoc::Redo()
{
    EndDrags(this);
    if (m_history.Differs(GetSnapshot())) {
        // An edit under way drops what could be redone, as any edit does.
        m_history.Commit(GetSnapshot(), IDS_UNDO_EDIT);
        SyncModified();
        return FALSE;
    }
    if (!m_history.CanRedo())
        return FALSE;
    UndoIdentity identity = GetIdentity();
    if (m_history.Redo(identity))
        SetIdentity(identity);
    ApplySnapshot(m_history.GetState());
    SyncModified();
    return TRUE;
}

wxString CDrumEditorDoc::GetUndoMenuText() const
{
    return MenuText(IDS_UNDO_MENU, IDS_UNDO_MENU_WHAT, m_history.GetUndoWhat());
}

wxString CDrumEditorDoc::GetRedoMenuText() const
{
    return MenuText(IDS_REDO_MENU, IDS_REDO_MENU_WHAT, m_history.GetRedoWhat());
}

void CDrumEditorDoc::OnUpdateUndo(wxUpdateUIEvent& event)
{
    event.SetText(GetUndoMenuText());
    event.Enable(m_history.CanUndo() || m_history.Differs(GetSnapshot()));
}

void CDrumEditorDoc::OnUpdateRedo(wxUpdateUIEvent& event)
{
    event.SetText(GetRedoMenuText());
    event.Enable(m_history.CanRedo());
}
