// Editing with the mouse: cells, the Play button, the tempo drag and the row
// menu with its commands.
#include "editor/DrumEditorView.h"

#include "editor/DrumEditorDoc.h"
#include "editor/EditorHost.h"
#include "model/RowBank.h"
#include "platform/resources/Resources.h"
#include "sound/DirectSoundEngine.h"
#include "sound/RowSound.h"
#include "wavegui/WaveOpenDlg.h"
#include "res/ResourceIds.h"

#include <algorithm>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/imagbmp.h>
#include <wx/mstream.h>

namespace {

// The drag's working tempo, shared by every drag of the run.
int s_nDragTempo = 0;

const wxRect kPlayArea(wxPoint(219, 2), wxPoint(454, 24));
const wxRect kKnobArea(wxPoint(577, 6), wxPoint(608, 37));
// The tempo's window: clicks there tap a tempo, a double-click types one.
const wxRect kTempoDisplayArea(wxPoint(611, 10), wxPoint(639, 29));

wxRect CellArea(int row, int step)
{
    return wxRect(StepLeft(step), RowTop(row), STEP_PITCH, ROW_PITCH);
}

// The playable cell under the point: FALSE when there is none.
BOOL CellAt(const CDrumEditorDoc* pDoc, const wxPoint& point, int& row, int& step)
{
    for (int s = 0; s < 8 * pDoc->m_nBars && s < PATTERN_STEPS; s++)
        for (int r = 0; r < ROW_COUNT; r++)
            if (CellArea(r, s).Contains(point)) {
                row = r;
                step = s;
                return TRUE;
            }
    return FALSE;
}

wxRect RowBand(int row)
{
    return wxRect(0, RowTop(row), GRID_RIGHT, ROW_PITCH);
}

// Cursor 247 of the program's resources: the double arrow of the knob.
wxCursor LoadTempoCursor()
{
    HINSTANCE hInst = GetModuleInstance();
    HRSRC hRes = FindResource(hInst, MAKEINTRESOURCE(IDCUR_TEMPO), RT_CURSOR);
    const void* pData = hRes ? LockResource(LoadResource(hInst, hRes)) : nullptr;
    if (pData) {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_CUR))
            wxImage::AddHandler(new wxCURHandler);
        wxMemoryInputStream in(pData, SizeofResource(hInst, hRes));
        wxImage image;
        wxLogNull noLog;
        if (image.LoadFile(in, wxBITMAP_TYPE_CUR))
            return wxCursor(image);
    }
    return wxCursor(wxCURSOR_SIZENS);
}

// One step of the drag: dy pixels from the anchor change the tempo by half
// of them up to 9, by their even part from 10 on.
int TempoChange(int dy)
{
    return (dy < 10 && dy > -10) ? dy / 2 : 2 * (dy / 2);
}

} // namespace

void CDrumEditorView::OnLButtonDown(const wxPoint& point, BOOL bShift, BOOL bDouble)
{
    CDrumEditorDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    EndMouseDrags();
    int r, s;
    if (CellAt(pDoc, point, r, s)) {
        LONG& cell = pDoc->m_nGrid[r][s];
        cell = bShift ? CycleCellLevel(cell) : cell == 0 ? CELL_NORMAL : CELL_OFF;
        pDoc->NoteEditUnderWay();
        AuditionCell(r, cell);
        DrawCell(nullptr, r, s);
        m_bPaintDrag = TRUE;
        m_nPaintValue = cell;
        m_nPaintedCells = 1;
        if (m_pCanvas && !m_pCanvas->HasCapture())
            m_pCanvas->CaptureMouse();
    }
    if (kPlayArea.Contains(point))
        OnPlayStop();
    if (kTempoDisplayArea.Contains(point))
        OnTempoDisplayClick(bDouble);
    if (kKnobArea.Contains(point) && !m_bTempoDrag) {
        m_bTempoDrag = TRUE;
        m_xDragAnchor = point.x;
        m_yDragAnchor = point.y;
        // Each drag starts from the pattern's own tempo.
        if (pDoc->GetShownTempo() > 0)
            s_nDragTempo = (int)(pDoc->GetShownTempo() / 100);
        if (m_pCanvas && !m_pCanvas->HasCapture())
            m_pCanvas->CaptureMouse();
    }
}

void CDrumEditorView::OnLButtonUp(const wxPoint&)
{
    EndMouseDrags();
}

void CDrumEditorView::EndMouseDrags()
{
    if (!m_bTempoDrag && !m_bPaintDrag)
        return;
    int nWhat = IDS_UNDO_TEMPO;
    if (m_bPaintDrag)
        nWhat = m_nPaintedCells == 1 ? IDS_UNDO_CELL : m_nPaintValue ? IDS_UNDO_PAINT : IDS_UNDO_CLEAR;
    m_bTempoDrag = FALSE;
    m_bPaintDrag = FALSE;
    if (m_pCanvas && m_pCanvas->HasCapture())
        m_pCanvas->ReleaseMouse();
    if (CDrumEditorDoc* pDoc = GetDocument())
        pDoc->CommitEdit(nWhat);
}

void CDrumEditorView::OnMouseMove(const wxPoint& point)
{
    CDrumEditorDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    if (s_nDragTempo == 0 && pDoc->GetShownTempo() > 0)
        s_nDragTempo = (int)(pDoc->GetShownTempo() / 100);
    if (!m_cursorTempo.IsOk())
        m_cursorTempo = LoadTempoCursor();
    if (!m_cursorArrow.IsOk())
        m_cursorArrow = wxCursor(wxCURSOR_ARROW);
    const wxCursor& cursor = kKnobArea.Contains(point) ? m_cursorTempo : m_cursorArrow;
    if (!m_hCursor.IsSameAs(cursor)) {
        m_hCursor = cursor;
        if (m_pCanvas)
            m_pCanvas->SetCursor(m_hCursor);
    }
    int r, s;
    if (m_bPaintDrag && CellAt(pDoc, point, r, s) && pDoc->m_nGrid[r][s] != m_nPaintValue) {
        pDoc->m_nGrid[r][s] = m_nPaintValue;
        m_nPaintedCells++;
        DrawCell(nullptr, r, s);
    }
    if (!m_bTempoDrag)
        return;
    const LONG nOldTempo = pDoc->GetShownTempo();
    if (s_nDragTempo <= 0)
        s_nDragTempo = TEMPO_MIN;
    int dy = point.y - m_yDragAnchor;
    if (dy > 2) {
        s_nDragTempo += TempoChange(dy);
        m_xDragAnchor = point.x;
        m_yDragAnchor = point.y;
    }
    dy = point.y - m_yDragAnchor;
    if (dy < -2) {
        s_nDragTempo += TempoChange(dy);
        m_xDragAnchor = point.x;
        m_yDragAnchor = point.y;
    }
    s_nDragTempo = std::clamp(s_nDragTempo, TEMPO_MIN, TEMPO_MAX);
    // The knob sets whole BPM; a typed tempo it has not moved off stays.
    if (100 * s_nDragTempo != nOldTempo && (nOldTempo % 100 == 0 || s_nDragTempo != nOldTempo / 100))
        pDoc->SetTempo(100 * s_nDragTempo);
    // A new tempo is a change to the pattern, to be saved like any other.
    if (pDoc->GetShownTempo() != nOldTempo)
        pDoc->NoteEditUnderWay();
    DrawTempo(nullptr, pDoc->GetShownTempo());
}

void CDrumEditorView::OnRButtonDown(const wxPoint& point)
{
    // A click outside every row band opens no menu.
    m_nContextRow = -1;
    for (int r = 0; r < ROW_COUNT; r++)
        if (RowBand(r).Contains(point))
            m_nContextRow = r;
    if (m_nContextRow < 0)
        return;
    if (m_fnShowContextMenu)
        m_fnShowContextMenu(&m_menuContext, point);
    else if (m_pCanvas)
        m_pCanvas->PopupMenu(&m_menuContext, point);
}

void CDrumEditorView::OnActivateRow()
{
    CDrumEditorDoc* pDoc = GetDocument();
    if (!pDoc || m_nContextRow < 0 || m_nContextRow >= ROW_COUNT)
        return;
    for (int s = 0; s < 8 * pDoc->m_nBars && s < PATTERN_STEPS; s++)
        if (pDoc->m_nGrid[m_nContextRow][s] == 0) {
            pDoc->m_nGrid[m_nContextRow][s] = 1;
            DrawCell(nullptr, m_nContextRow, s);
        }
    pDoc->CommitEdit(IDS_UNDO_ACTIVATE_ROW);
    m_nContextRow = -1;
}

void CDrumEditorView::ResetRowContents(int row)
{
    CDrumEditorDoc* pDoc = GetDocument();
    CEditorHost* pHost = GetEditorHost();
    for (int s = 0; pDoc && s < 8 * pDoc->m_nBars && s < PATTERN_STEPS; s++)
        if (pDoc->m_nGrid[row][s]) {
            pDoc->m_nGrid[row][s] = 0;
            DrawCell(nullptr, row, s);
        }
    pHost->GetRows().m_nVolumePos[row] = 4;
    SyncVolumeSlider(row);
    pHost->GetRows().m_nPanPos[row] = 2;
    SyncPanSlider(row);
}

void CDrumEditorView::OnResetRow()
{
    if (m_nContextRow < 0 || m_nContextRow >= ROW_COUNT)
        return;
    ResetRowContents(m_nContextRow);
    if (CDrumEditorDoc* pDoc = GetDocument())
        pDoc->CommitEdit(IDS_UNDO_RESET_ROW);
    m_nContextRow = -1;
}

void CDrumEditorView::OnResetAll()
{
    for (int r = 0; r < ROW_COUNT; r++)
        ResetRowContents(r);
    if (CDrumEditorDoc* pDoc = GetDocument())
        pDoc->CommitEdit(IDS_UNDO_RESET_ALL);
}

int CDrumEditorView::RowAt(const wxPoint& point) const
{
    for (int r = 0; r < ROW_COUNT; r++)
        if (RowBand(r).Contains(point))
            return r;
    return -1;
}

void CDrumEditorView::OnInsertWaveFile()
{
    if (m_nContextRow < 0 || m_nContextRow >= ROW_COUNT)
        return;
    const int row = m_nContextRow;
    CEditorHost* pHost = GetEditorHost();
    CWaveOpenDlg dlg(pHost->GetMainWindow(), pHost->GetEngine(), pHost->GetConfig(), _("Insert Wave File"));
    if (dlg.ShowModal() == wxID_OK && !dlg.GetPath().empty())
        InsertWaveFile(row, dlg.GetPath());
    m_nContextRow = -1;
}

BOOL CDrumEditorView::InsertWaveFile(int nRow, const wxString& strPath, int nUndoWhat)
{
    CEditorHost* pHost = GetEditorHost();
    CDrumEditorDoc* pDoc = GetDocument();
    if (nRow < 0 || nRow >= ROW_COUNT || !pHost->GetEngine())
        return FALSE;
    wxWindow* pOwner = pHost->GetMainWindow();
    RowSound sound;
    std::string strError;
    int nResult = MakeRowSound(strPath.fn_str(), sound, strError);
    if (nResult == ROWSOUND_TOO_LONG) {
        wxMessageBox(wxString::FromUTF8(LoadStringResource(IDS_ROW_SOUND_TOO_LONG)), wxString::FromUTF8(LoadStringResource(IDS_WARNING)),
                     wxOK | wxICON_WARNING, pOwner);
        return FALSE;
    }
    // The converted image is whole and checked, so the engine takes it; if
    // it still does not, the row keeps its old sound.
    if (nResult == ROWSOUND_OK && pHost->GetRows().SetRowImage(pHost->GetEngine(), nRow, sound.image, sound.strName) != LOAD_OK) {
        nResult = ROWSOUND_FAILED;
        strError = LoadStringResource(IDS_ENGINE_REFUSED);
    }
    if (nResult != ROWSOUND_OK) {
        wxMessageBox(wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_ROW_SOUND_REFUSED)),
                                      wxFileName(strPath).GetFullName(), nRow + 1, wxString::FromUTF8(strError)),
                     wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)), wxOK | wxICON_WARNING, pOwner);
        return FALSE;
    }
    DrawRowName(nullptr, nRow);
    if (pDoc)
        pDoc->CommitEdit(nUndoWhat);
    return TRUE;
}
