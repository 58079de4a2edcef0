// Editing without a mouse: the cursor cell, the parts Tab moves between, the
// keys of ViewKeys.h, and the dimmed steps past the pattern's length.
//
// The canvas keeps the keyboard focus the whole time; the part with the focus
// is the view's own notion, shown by a ring drawn in black and yellow so that
// one of the two stands out on every scheme. Edits by key take the same roads
// as those by mouse: cells through the document as a click changes them, the
// sliders through their own notification.
#include "editor/DrumEditorView.h"

#include "editor/EditorHost.h"
#include "model/RowBank.h"
#include "sound/DirectSoundEngine.h"
#include "editor/DrumEditorDoc.h"
#include "editor/ViewKeys.h"
#include "platform/resources/Resources.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <wx/image.h>
#include <wx/weakref.h>

namespace {

const int kTempoMin = 90, kTempoMax = 200;
const int kStepsPerBar = 8;
const wxColour kRingOuter(0, 0, 0), kRingInner(255, 230, 0);

int PatternSteps(const CDrumEditorDoc* pDoc)
{
    return pDoc ? std::clamp((int)pDoc->m_nBars * kStepsPerBar, 1, PATTERN_STEPS) : PATTERN_STEPS;
}

// The key codes a name of ViewKeys.h stands for.
bool KeyIs(const char* pszName, int nKeyCode)
{
    struct Name
    {
        const char* psz;
        int codes[3];
    } static const names[] = {
        {"Left", {WXK_LEFT, WXK_NUMPAD_LEFT}},
        {"Right", {WXK_RIGHT, WXK_NUMPAD_RIGHT}},
        {"Up", {WXK_UP, WXK_NUMPAD_UP}},
        {"Down", {WXK_DOWN, WXK_NUMPAD_DOWN}},
        {"Home", {WXK_HOME, WXK_NUMPAD_HOME}},
        {"End", {WXK_END, WXK_NUMPAD_END}},
        {"PageUp", {WXK_PAGEUP, WXK_NUMPAD_PAGEUP}},
        {"PageDown", {WXK_PAGEDOWN, WXK_NUMPAD_PAGEDOWN}},
        {"Space", {WXK_SPACE, WXK_NUMPAD_SPACE}},
        {"Enter", {WXK_RETURN, WXK_NUMPAD_ENTER}},
        {"Delete", {WXK_DELETE, WXK_NUMPAD_DELETE}},
        {"Tab", {WXK_TAB, WXK_NUMPAD_TAB}},
        {"+", {'+', '=', WXK_NUMPAD_ADD}},
        {"-", {'-', WXK_NUMPAD_SUBTRACT}},
        {"Menu", {WXK_MENU, WXK_WINDOWS_MENU}},
        {"F10", {WXK_F10}},
        {"T", {'T', 't'}},
    };
    for (const Name& name : names)
        if (std::strcmp(name.psz, pszName) == 0)
            return nKeyCode != 0 && std::find(std::begin(name.codes), std::end(name.codes), nKeyCode) != std::end(name.codes);
    return false;
}

// "Shift+Tab" is Tab with Shift; a lone "+" is the plus key.
bool KeyMatches(const ViewKeyDef& def, int nKeyCode, bool bShift)
{
    const char* pszKey = def.pszKeys;
    bool bWantsShift = false;
    if (std::strncmp(pszKey, "Shift+", 6) == 0 && pszKey[6] != '\0') {
        bWantsShift = true;
        pszKey += 6;
    }
    return bWantsShift == bShift && KeyIs(pszKey, nKeyCode);
}

void DrawRing(wxDC& dc, const wxRect& rect)
{
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(kRingOuter));
    dc.DrawRectangle(rect);
    dc.SetPen(wxPen(kRingInner));
    dc.DrawRectangle(wxRect(rect).Deflate(1));
}

// 60% of the way from the cell's picture to the background under it.
wxImage Dim(const wxImage& cell, const wxImage& back)
{
    wxImage out = cell.Copy();
    for (int y = 0; y < out.GetHeight(); y++)
        for (int x = 0; x < out.GetWidth(); x++) {
            const bool bBack = back.IsOk() && x < back.GetWidth() && y < back.GetHeight();
            auto mix = [&](unsigned char c, unsigned char b) { return (unsigned char)((2 * c + 3 * b) / 5); };
            out.SetRGB(x, y, mix(cell.GetRed(x, y), bBack ? back.GetRed(x, y) : 0),
                       mix(cell.GetGreen(x, y), bBack ? back.GetGreen(x, y) : 0),
                       mix(cell.GetBlue(x, y), bBack ? back.GetBlue(x, y) : 0));
        }
    return out;
}

} // namespace

void CDrumEditorView::InitKeyboard()
{
    if (!m_pCanvas)
        return;
    m_pCanvas->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        // Keys with Ctrl or Alt belong to the menus and accelerators.
        if (event.ControlDown() || event.AltDown() || event.MetaDown() ||
            (!OnViewKey(event.GetKeyCode(), event.ShiftDown()) && !OnRowKey(event.GetKeyCode(), event.IsAutoRepeat())))
            event.Skip();
    });
    // The desktop's own key for a menu, where it reaches us as a request
    // with no pointer position.
    m_pCanvas->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
        if (event.GetPosition() == wxDefaultPosition)
            ShowRowMenuAtCursor();
        else
            event.Skip();
    });
    // The window coming forward gives the grid the keys again: a focus
    // asked for before the frame was shown is not kept by the toolkit.
    // The frame outlives the view: it holds the canvas only weakly.
    if (wxWindow* pTop = wxGetTopLevelParent(m_pCanvas)) {
        wxWeakRef<wxWindow> canvas(m_pCanvas);
        pTop->Bind(wxEVT_ACTIVATE, [canvas](wxActivateEvent& event) {
            event.Skip();
            if (event.GetActive() && canvas)
                canvas->CallAfter([canvas] {
                    if (canvas && !canvas->HasFocus())
                        canvas->SetFocus();
                });
        });
    }
    m_pCanvas->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        event.Skip();
        m_pCanvas->SetFocus();
    });
    m_pCanvas->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        event.Skip();
        const wxString strTip = StepTipAt(event.GetPosition());
        if (strTip != m_pCanvas->GetToolTipText()) {
            if (strTip.empty())
                m_pCanvas->UnsetToolTip();
            else
                m_pCanvas->SetToolTip(strTip);
        }
    });
}

void CDrumEditorView::ResetKeyCursor()
{
    m_nKeyPart = VIEWPART_GRID;
    m_nCursorRow = 0;
    m_nCursorStep = 0;
    if (m_pCanvas)
        m_pCanvas->SetFocus();
}

BOOL CDrumEditorView::OnViewKey(int nKeyCode, BOOL bShift)
{
    const ViewKeyDef* pDef = nullptr;
    for (const ViewKeyDef& def : g_viewKeys)
        if ((def.nParts & IN_PART(m_nKeyPart)) && KeyMatches(def, nKeyCode, bShift != FALSE)) {
            pDef = &def;
            break;
        }
    if (!pDef)
        return FALSE;
    CDrumEditorDoc* pDoc = GetDocument();
    const int nSteps = PatternSteps(pDoc);
    CBitmapSlider* pSlider = m_nKeyPart == VIEWPART_VOLUME ? m_volumeSliders[m_nCursorRow]
                           : m_nKeyPart == VIEWPART_PAN    ? m_panSliders[m_nCursorRow]
                                                           : nullptr;
    switch (pDef->nAction) {
    case VKEY_CURSOR_LEFT: MoveCursor(m_nCursorRow, m_nCursorStep - 1); break;
    case VKEY_CURSOR_RIGHT: MoveCursor(m_nCursorRow, m_nCursorStep + 1); break;
    case VKEY_CURSOR_UP: MoveCursor(m_nCursorRow - 1, m_nCursorStep); break;
    case VKEY_CURSOR_DOWN: MoveCursor(m_nCursorRow + 1, m_nCursorStep); break;
    case VKEY_FIRST_STEP: MoveCursor(m_nCursorRow, 0); break;
    case VKEY_LAST_STEP: MoveCursor(m_nCursorRow, nSteps - 1); break;
    case VKEY_BAR_BACK: MoveCursor(m_nCursorRow, m_nCursorStep - kStepsPerBar); break;
    case VKEY_BAR_ON: MoveCursor(m_nCursorRow, m_nCursorStep + kStepsPerBar); break;
    case VKEY_TOGGLE_CELL:
    case VKEY_CLEAR_CELL:
        if (pDoc && m_nCursorStep < nSteps) {
            LONG& cell = pDoc->m_nGrid[m_nCursorRow][m_nCursorStep];
            const LONG nNew = pDef->nAction == VKEY_CLEAR_CELL ? 0 : cell == 0 ? 1 : 0;
            if (nNew != cell) {
                cell = nNew;
                pDoc->CommitEdit(IDS_UNDO_CELL);
                // As with a click: a cell switched on while stopped is heard.
                AuditionCell(m_nCursorRow, cell);
                DrawCell(nullptr, m_nCursorRow, m_nCursorStep);
            }
        }
        break;
    case VKEY_CYCLE_LEVEL:
        if (pDoc && m_nCursorStep < nSteps) {
            LONG& cell = pDoc->m_nGrid[m_nCursorRow][m_nCursorStep];
            cell = CycleCellLevel(cell);
            pDoc->CommitEdit(IDS_UNDO_CELL);
            AuditionCell(m_nCursorRow, cell);
            DrawCell(nullptr, m_nCursorRow, m_nCursorStep);
        }
        break;
    case VKEY_TAP_TEMPO: TapTempo(m_pfnClock()); break;
    case VKEY_NEXT_PART: SetKeyPart((m_nKeyPart + 1) % VIEWPART_COUNT); break;
    case VKEY_PREVIOUS_PART: SetKeyPart((m_nKeyPart + VIEWPART_COUNT - 1) % VIEWPART_COUNT); break;
    case VKEY_TEMPO_UP: StepTempo(1); break;
    case VKEY_TEMPO_DOWN: StepTempo(-1); break;
    case VKEY_TEMPO_UP_10: StepTempo(10); break;
    case VKEY_TEMPO_DOWN_10: StepTempo(-10); break;
    case VKEY_SLIDER_LEFT:
        if (pSlider)
            pSlider->StepPos(-1);
        break;
    case VKEY_SLIDER_RIGHT:
        if (pSlider)
            pSlider->StepPos(1);
        break;
    case VKEY_PLAY_STOP: OnPlayStop(); break;
    case VKEY_ROW_MENU: ShowRowMenuAtCursor(); break;
    }
    // After the sliders' notifications, which are on their way.
    if (m_pCanvas)
        m_pCanvas->CallAfter([this] { UpdateAccessible(); });
    return TRUE;
}

void CDrumEditorView::SetKeyPart(int nPart)
{
    if (nPart < 0 || nPart >= VIEWPART_COUNT || nPart == m_nKeyPart)
        return;
    const int nOld = m_nKeyPart;
    m_nKeyPart = nPart;
    EraseKeyMark(nOld);
    DrawKeyMark(nullptr, nPart);
}

void CDrumEditorView::MoveCursor(int row, int step)
{
    row = std::clamp(row, 0, ROW_COUNT - 1);
    step = std::clamp(step, 0, PatternSteps(GetDocument()) - 1);
    if (row == m_nCursorRow && step == m_nCursorStep)
        return;
    // The ring of the part goes from the old place, then comes at the new.
    const int nPart = m_nKeyPart;
    m_nKeyPart = -1;
    EraseKeyMark(nPart);
    m_nCursorRow = row;
    m_nCursorStep = step;
    m_nKeyPart = nPart;
    DrawKeyMark(nullptr, nPart);
}

void CDrumEditorView::ShowRowMenuAtCursor()
{
    m_nContextRow = m_nCursorRow;
    const wxRect cell = KeyMarkRect(VIEWPART_GRID);
    const wxPoint at(cell.GetLeft(), cell.GetBottom() + 1);
    if (m_fnShowContextMenu)
        m_fnShowContextMenu(&m_menuContext, at);
    else if (m_pCanvas)
        m_pCanvas->PopupMenu(&m_menuContext, at);
}

void CDrumEditorView::StepTempo(int nDelta)
{
    CDrumEditorDoc* pDoc = GetDocument();
    if (!pDoc || pDoc->GetShownTempo() <= 0 || nDelta == 0)
        return;
    // Whole BPM on the knob's range; a typed 123.45 steps to 124 or 123.
    const LONG nShown = pDoc->GetShownTempo();
    const int nFrom = nDelta > 0 ? (int)(nShown / 100) : (int)((nShown + 99) / 100);
    const int nTempo = std::clamp(nFrom + nDelta, kTempoMin, kTempoMax);
    // A typed or tapped tempo beyond the knob's range is not pulled back
    // into it by a step the other way: Up at 250 is not 200.
    if (100 * nTempo == nShown || (100 * nTempo > nShown) != (nDelta > 0))
        return;
    pDoc->SetTempo(100 * nTempo);
    pDoc->CommitEdit(IDS_UNDO_TEMPO);
    DrawTempo(nullptr, pDoc->GetShownTempo());
    DrawKeyMark(nullptr, m_nKeyPart);
}

wxRect CDrumEditorView::KeyMarkRect(int nPart) const
{
    const int y = 37 + 18 * m_nCursorRow;
    switch (nPart) {
    case VIEWPART_GRID: return wxRect(100 + 15 * m_nCursorStep, y, 11, 18);
    case VIEWPART_TEMPO: {
        // Around the number: the knob and row 0's slider leave no room
        // around the knob itself.
        int w = 24, h = 14;
        const wxFont& font = GetEditorHost()->GetSkin().m_font;
        if (m_pCanvas && font.IsOk())
            m_pCanvas->GetTextExtent("000", &w, &h, nullptr, nullptr, &font);
        wxRect rect(612, 11, w + 6, h + 6);
        rect.width = std::min(rect.width, VIEW_WIDTH - rect.x);
        return rect;
    }
    // Around the slider windows, which would hide what lies under them.
    case VIEWPART_VOLUME: return wxRect(576, y, 30, 18);
    case VIEWPART_PAN: return wxRect(605, y, 30, 18);
    case VIEWPART_PLAY: return wxRect(221, 4, 232, 19);
    default: return wxRect();
    }
}

void CDrumEditorView::DrawKeyMark(wxDC* pDC, int nPart)
{
    if (nPart < 0 || nPart >= VIEWPART_COUNT || nPart != m_nKeyPart)
        return;
    wxDC* pTarget = DrawTarget(pDC);
    if (!pTarget || !pTarget->IsOk())
        return;
    const wxRect rect = KeyMarkRect(nPart);
    DrawRing(*pTarget, rect);
    DrawDone(pDC, rect);
}

void CDrumEditorView::EraseKeyMark(int nPart)
{
    if (nPart < 0 || nPart >= VIEWPART_COUNT || !m_dcBacking.IsOk())
        return;
    // The Play button's ring lies on the button and goes with its drawing.
    if (nPart == VIEWPART_PLAY) {
        DrawTransport(nullptr);
        return;
    }
    const wxRect rect = KeyMarkRect(nPart);
    const wxBitmap& back = Skin(GetEditorHost()->GetSkin().m_bmpBack);
    if (back.IsOk()) {
        m_dcBacking.SetClippingRegion(rect);
        m_dcBacking.DrawBitmap(back, 0, 0);
        m_dcBacking.DestroyClippingRegion();
    }
    if (nPart == VIEWPART_GRID)
        DrawCell(nullptr, m_nCursorRow, m_nCursorStep);
    // Row 0's slider rings touch the knob's lowest rows.
    CDrumEditorDoc* pDoc = GetDocument();
    if (rect.Intersects(wxRect(577, 7, 32, 32)) && pDoc && pDoc->GetShownTempo() > 0)
        DrawTempo(nullptr, pDoc->GetShownTempo());
    DrawDone(nullptr, rect);
}

const wxBitmap& CDrumEditorView::DimmedCell(int row, int step, BOOL bOn)
{
    const CSkin* pApp = &GetEditorHost()->GetSkin();
    const wxBitmap& cell = bOn ? pApp->m_bmpCellOn : pApp->m_bmpCellOff;
    // A new scheme: the dimmed pictures of the old one go.
    if (!m_bmpDimSeen.IsSameAs(pApp->m_bmpBack)) {
        m_dimmedCells.clear();
        m_bmpDimSeen = pApp->m_bmpBack;
    }
    const int key = (row * PATTERN_STEPS + step) * 2 + (bOn ? 1 : 0);
    auto it = m_dimmedCells.find(key);
    if (it != m_dimmedCells.end())
        return it->second;
    if (!cell.IsOk())
        return cell;
    // Both pictures at the screen's scale, when both are there at it.
    const wxBitmap& cellAt = Skin(cell);
    const wxBitmap& backAt = Skin(pApp->m_bmpBack);
    const int k = &cellAt != &cell && &backAt != &pApp->m_bmpBack ? m_nPixelScale : 1;
    const wxBitmap& src = k > 1 ? cellAt : cell;
    const wxBitmap& srcBack = k > 1 ? backAt : pApp->m_bmpBack;
    // A part of a picture at 2 is named in points.
    wxImage back;
    const wxRect at(102 + 15 * step, 39 + 18 * row, cell.GetWidth(), cell.GetHeight());
    if (srcBack.IsOk() && wxRect(srcBack.GetLogicalSize()).Contains(at))
        back = srcBack.GetSubBitmap(at).ConvertToImage();
    wxBitmap dimmed(Dim(src.ConvertToImage(), back));
    dimmed.SetScaleFactor(k);
    return m_dimmedCells.emplace(key, dimmed).first->second;
}

wxString CDrumEditorView::StepTipAt(const wxPoint& point) const
{
    CDrumEditorDoc* pDoc = GetDocument();
    if (!pDoc || point.y < 37 || point.y >= 37 + 18 * ROW_COUNT || point.x < 98)
        return wxString();
    const int step = (point.x - 98) / 15;
    const int nSteps = PatternSteps(pDoc);
    if (step < nSteps || step >= PATTERN_STEPS)
        return wxString();
    return wxString::Format(wxString::FromUTF8(LoadStringResource(61500)), step + 1, (int)pDoc->m_nBars, nSteps + 1);
}
