#include "editor/DrumEditorView.h"

#include "editor/DrumEditorDoc.h"
#include "editor/EditorHost.h"
#include "editor/Skins.h"
#include "editor/ViewKeys.h"
#include "gui/CommandIds.h"
#include "model/HitLevels.h"
#include "model/PatternRender.h" // g_nVolumeByPos, g_nPanByPos
#include "model/RowBank.h"
#include "platform/resources/Resources.h"
#include "sound/DirectSoundEngine.h"
#include "res/ResourceIds.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/image.h>

wxIMPLEMENT_DYNAMIC_CLASS(CDrumEditorView, wxView);

namespace {

// The name strip stops short of the first column of cells, so that writing
// a name never covers a cell.
const int kNameStripWidth = 92;
const int kNameStripHeight = 18;

// The window the view draws on; it hands everything to the view.
class CViewCanvas : public wxWindow
{
public:
    CViewCanvas(wxWindow* pParent, CDrumEditorView* pView)
        : wxWindow(pParent, wxID_ANY, wxPoint(2, 2), wxSize(VIEW_WIDTH, VIEW_HEIGHT), wxBORDER_NONE | wxWANTS_CHARS),
          m_pView(pView)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CViewCanvas::OnPaint, this);
        Bind(wxEVT_LEFT_DOWN, &CViewCanvas::OnMouse, this);
        Bind(wxEVT_LEFT_DCLICK, &CViewCanvas::OnMouse, this);
        Bind(wxEVT_LEFT_UP, &CViewCanvas::OnMouse, this);
        Bind(wxEVT_MOTION, &CViewCanvas::OnMouse, this);
        Bind(wxEVT_RIGHT_DOWN, &CViewCanvas::OnMouse, this);
        Bind(wxEVT_MOUSE_CAPTURE_LOST, &CViewCanvas::OnCaptureLost, this);
        Bind(EVT_SLIDER_HSCROLL, [this](wxCommandEvent& e) {
            if (m_pView)
                m_pView->OnHScroll(e);
        });
    }

    void Detach() { m_pView = nullptr; }

private:
    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        if (m_pView)
            m_pView->PaintCanvas(dc, GetUpdateRegion());
    }

    void OnMouse(wxMouseEvent& event)
    {
        event.Skip();
        if (!m_pView)
            return;
        const wxPoint pt = event.GetPosition();
        if (event.LeftDown() || event.LeftDClick())
            m_pView->OnLButtonDown(pt, event.ShiftDown(), event.LeftDClick());
        else if (event.LeftUp())
            m_pView->OnLButtonUp(pt);
        else if (event.Moving() || event.Dragging())
            m_pView->OnMouseMove(pt);
        else if (event.RightDown())
            m_pView->OnRButtonDown(pt);
    }

    void OnCaptureLost(wxMouseCaptureLostEvent&)
    {
        if (m_pView)
            m_pView->EndMouseDrags();
    }

    CDrumEditorView* m_pView;
};

void AppendMenu(wxMenu* pMenu, const std::vector<MenuItemDef>& items)
{
    for (const MenuItemDef& item : items) {
        if (item.bSeparator)
            pMenu->AppendSeparator();
        else if (!item.bPopup)
            pMenu->Append(WxCommandId(item.nId), wxString::FromUTF8(item.strText));
    }
}

} // namespace

CDrumEditorView::CDrumEditorView()
    : m_nContextRow(-1), m_bPlaying(FALSE), m_nCurrentStep(0), m_nShownStep(0), m_bTempoDrag(FALSE), m_bPaintDrag(FALSE),
      m_nPaintValue(0), m_nPaintedCells(0), m_xDragAnchor(0),
      m_yDragAnchor(0), m_volumeSliders(), m_panSliders(), m_timer(5), m_hWnd(nullptr), m_wRun(0), m_nPaceFrame(0), m_nPaceNs(0), m_nTickLeadMs(40), m_nTicksInTime(0), m_pfnClock(&StepClockNow), m_pCanvas(nullptr),
      m_bBackingValid(false)
{
    std::vector<MenuItemDef> items;
    if (LoadMenuResource(IDR_ROW_MENU, items) && !items.empty())
        AppendMenu(&m_menuContext, items[0].children);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnColorScheme(); }, WxCommandId(ID_COLOR_SCHEME));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnActivateRow(); }, WxCommandId(ID_ACTIVATE_ROW));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnResetRow(); }, WxCommandId(ID_RESET_ROW));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnResetAll(); }, WxCommandId(ID_RESET_ALL));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnInsertWaveFile(); }, WxCommandId(ID_INSERT_WAVE_FILE));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnRecordIntoRow(); }, WxCommandId(ID_RECORD_INTO_ROW));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnMidiNote(); }, WxCommandId(ID_MIDI_NOTE));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnRecordArm(); }, WxCommandId(ID_RECORD_ARM));
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(m_bRecordArmed); }, WxCommandId(ID_RECORD_ARM));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_bCountIn = !m_bCountIn; }, WxCommandId(ID_COUNT_IN));
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(m_bCountIn); }, WxCommandId(ID_COUNT_IN));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnTempoSwing(); }, WxCommandId(ID_TEMPO_SWING));
    m_typeTempoTimer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTypeTempoTimer(); }, m_typeTempoTimer.GetId());
}

CDrumEditorView::~CDrumEditorView()
{
    if (CEditorHost* pHost = GetEditorHost())
        pHost->SetMidiInputTarget(nullptr);
    DestroyWindow(m_hWnd);
    if (m_dcBacking.IsOk())
        m_dcBacking.SelectObject(wxNullBitmap);
    if (m_pCanvas) {
        static_cast<CViewCanvas*>(m_pCanvas)->Detach();
        m_pCanvas->Destroy();
    }
}

bool CDrumEditorView::OnCreate(wxDocument* pDoc, long flags)
{
    if (!wxView::OnCreate(pDoc, flags))
        return false;
    wxWindow* pFrame = GetEditorHost()->GetMainWindow();
    if (!pFrame)
        return false;
    SetFrame(pFrame);
    m_pCanvas = new CViewCanvas(GetEditorHost()->GetViewParent(), this);
    m_nPixelScale = PixelScaleOf(m_pCanvas);
    if (m_nPixelScale > 1)
        m_bmpBacking.CreateWithDIPSize(wxSize(VIEW_WIDTH, VIEW_HEIGHT), m_nPixelScale, 24);
    else
        m_bmpBacking.Create(VIEW_WIDTH, VIEW_HEIGHT, 24);
    m_dcBacking.SelectObject(m_bmpBacking);
    CreateSliders();
    InitKeyboard();
    m_hWnd = CreateMessageTarget(this);
    GetEditorHost()->SetMidiInputTarget(m_hWnd);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnPlayStop(); }, WxCommandId(ID_PLAY));
    Activate(true);
    return true;
}

void CDrumEditorView::CreateSliders()
{
    CSkin& skin = GetEditorHost()->GetSkin();
    const wxString strVolume = wxString::FromUTF8(LoadStringResource(IDS_VOLUME));
    const wxString strPanning = wxString::FromUTF8(LoadStringResource(IDS_PANNING));
    for (int r = 0; r < ROW_COUNT; r++) {
        const int top = RowTop(r) + SLIDER_INSET_Y;
        m_volumeSliders[r] = new CBitmapSlider;
        m_panSliders[r] = new CBitmapSlider;
        CBitmapSlider* pairs[2] = {m_volumeSliders[r], m_panSliders[r]};
        for (int kind = 0; kind < 2; kind++) {
            CBitmapSlider& s = *pairs[kind];
            const int left = kind == 0 ? 578 : 607;
            s.Create(m_pCanvas, wxRect(left, top, 26, 14), 1);
            s.SetHorizontal(TRUE);
            s.m_nRow = r;
            s.m_nKind = kind;
            s.SetBitmaps(&skin.m_bmpBack, &skin.m_bmpSlider, &skin.m_palette, left, top);
            s.SetPositionCount(5);
            s.ActivateTips(TRUE);
            s.SetTipDelay(300);
            for (int i = 0; i < 5; i++)
                s.SetTipText(i, kind == 0 ? &strVolume : &strPanning);
        }
    }
}

bool CDrumEditorView::OnClose(bool bDeleteWindow)
{
    if (m_bPlaying)
        StopPlayback();
    return wxView::OnClose(bDeleteWindow);
}

CDrumEditorDoc* CDrumEditorView::GetDocument() const
{
    return static_cast<CDrumEditorDoc*>(wxView::GetDocument());
}

void CDrumEditorView::OnInitialUpdate()
{
    if (!m_cursorArrow.IsOk())
        m_cursorArrow = wxCursor(wxCURSOR_ARROW);
    m_hCursor = m_cursorArrow;
    if (m_pCanvas)
        m_pCanvas->SetCursor(m_hCursor);
    ResetKeyCursor();
    InvalidateView();
}

void CDrumEditorView::OnUpdate(wxView*, wxObject* pHint)
{
    auto* pUpdate = dynamic_cast<CUpdateHint*>(pHint);
    if (pUpdate && pUpdate->m_lHint == HINT_CONTENTS_DISCARDED && m_bPlaying) {
        StopPlayback();
        return;
    }
    InvalidateView();
}

LRESULT CDrumEditorView::WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_SEQUENCER_TICK)
        OnSequencerTick(wParam, lParam);
    else if (uMsg == WM_MIDI_IN)
        OnMidiIn(wParam, lParam);
    else if (uMsg == WM_MIDI_CLOCK)
        OnMidiClock(wParam, lParam);
    else if (uMsg == WM_SHOW_STEP)
        OnShowStep(wParam, lParam);
    return 0;
}

void CDrumEditorView::OnChangeFilename()
{
    // "Untitled - TAKTwerk", "groove.tkw - TAKTwerk"
    if (wxWindow* pFrame = GetFrame())
        if (CDrumEditorDoc* pDoc = GetDocument())
            pFrame->SetLabel(pDoc->GetUserReadableName() + " - " + wxTheApp->GetAppDisplayName());
}

void CDrumEditorView::InvalidateView()
{
    m_bBackingValid = false;
    if (m_pCanvas) {
        m_pCanvas->Refresh(false);
        for (int r = 0; r < ROW_COUNT; r++) {
            if (m_volumeSliders[r])
                m_volumeSliders[r]->Refresh();
            if (m_panSliders[r])
                m_panSliders[r]->Refresh();
        }
    }
}

void CDrumEditorView::EnsureBacking()
{
    if (!m_bBackingValid && m_dcBacking.IsOk()) {
        m_bBackingValid = true;
        OnDraw(&m_dcBacking);
    }
}

const wxBitmap& CDrumEditorView::GetBackingBitmap()
{
    EnsureBacking();
    // Reselecting hands what was drawn since to the bitmap itself.
    if (m_dcBacking.IsOk()) {
        m_dcBacking.SelectObject(wxNullBitmap);
        m_dcBacking.SelectObject(m_bmpBacking);
    }
    return m_bmpBacking;
}

void CDrumEditorView::PaintCanvas(wxDC& dc, const wxRegion& update)
{
    EnsureBacking();
    if (!m_dcBacking.IsOk())
        return;
    for (wxRegionIterator it(update); it; ++it) {
        const wxRect r = it.GetRect();
        dc.Blit(r.x, r.y, r.width, r.height, &m_dcBacking, r.x, r.y);
    }
}

wxDC* CDrumEditorView::DrawTarget(wxDC* pDC)
{
    return pDC ? pDC : &m_dcBacking;
}

void CDrumEditorView::DrawDone(wxDC* pDC, const wxRect& rect)
{
    if (!pDC && m_pCanvas)
        m_pCanvas->RefreshRect(rect, false);
}

void CDrumEditorView::OnDraw(wxDC* pDC)
{
    if (!pDC || !pDC->IsOk())
        return;
    const wxBitmap& back = Skin(GetEditorHost()->GetSkin().m_bmpBack);
    if (back.IsOk())
        pDC->DrawBitmap(back, 0, 0);
    else {
        pDC->SetBackground(*wxBLACK_BRUSH);
        pDC->Clear();
    }
    DrawPattern(pDC);
}

void CDrumEditorView::DrawPattern(wxDC* pDC)
{
    for (int r = 0; r < ROW_COUNT; r++) {
        for (int s = 0; s < PATTERN_STEPS; s++)
            DrawCell(pDC, r, s);
        DrawRowName(pDC, r);
        SyncVolumeSlider(r);
        SyncPanSlider(r);
    }
    DrawTransport(pDC);
    CDrumEditorDoc* pDoc = GetDocument();
    if (pDoc && pDoc->GetShownTempo() > 0)
        DrawTempo(pDC, pDoc->GetShownTempo());
    DrawSwing(pDC);
    for (int nPart = 0; nPart < VIEWPART_COUNT; nPart++)
        DrawKeyMark(pDC, nPart);
    UpdateAccessible();
}

void CDrumEditorView::DrawCell(wxDC* pDC, int row, int step)
{
    CDrumEditorDoc* pDoc = GetDocument();
    if (!pDoc || row < 0 || row >= ROW_COUNT || step < 0 || step >= PATTERN_STEPS)
        return;
    CEditorHost* pHost = GetEditorHost();
    const LONG nCell = pDoc->m_nGrid[row][step];
    const BOOL bOn = nCell != 0;
    const CSkin& skin = pHost->GetSkin();
    const HitLevel nLevel = HitLevelOfCell(nCell);
    const wxBitmap& bmpOn = nLevel == HIT_ACCENT && skin.m_bmpCellAccent.IsOk() ? skin.m_bmpCellAccent
                            : nLevel == HIT_GHOST && skin.m_bmpCellGhost.IsOk() ? skin.m_bmpCellGhost
                                                                                : skin.m_bmpCellOn;
    const wxBitmap& bmp = step >= 8 * pDoc->m_nBars ? DimmedCell(row, step, bOn)
                          : bOn                     ? Skin(bmpOn)
                                                    : Skin(skin.m_bmpCellOff);
    if (!bmp.IsOk())
        return;
    wxDC* pTarget = DrawTarget(pDC);
    const wxPoint at(StepLeft(step) + CELL_INSET_X, RowTop(row) + CELL_INSET_Y);
    pTarget->DrawBitmap(bmp, at);
    DrawDone(pDC, wxRect(at, bmp.GetLogicalSize()));
}

void CDrumEditorView::DrawRowName(wxDC* pDC, int row)
{
    if (row < 0 || row >= ROW_COUNT)
        return;
    CEditorHost* pHost = GetEditorHost();
    wxDC* pTarget = DrawTarget(pDC);
    const wxRect strip(5, RowTop(row) + NAME_INSET_Y, kNameStripWidth, kNameStripHeight);
    pTarget->SetClippingRegion(strip);
    if (pHost->GetSkin().m_bmpBack.IsOk())
        pTarget->DrawBitmap(Skin(pHost->GetSkin().m_bmpBack), 0, 0);
    pTarget->SetFont(pHost->GetSkin().m_font);
    pTarget->SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    pTarget->SetTextBackground(wxColour(0, 0, 0));
    pTarget->SetTextForeground(wxColour(0, 255, 0));
    pTarget->DrawText(wxString::FromUTF8(pHost->GetRows().m_strRowName[row]), strip.GetPosition());
    pTarget->DestroyClippingRegion();
    DrawDone(pDC, strip);
}

void CDrumEditorView::MakeTempoFaces()
{
    CEditorHost* pHost = GetEditorHost();
    m_bmpKnobSeen = pHost->GetSkin().m_bmpKnob;
    m_bmpPointerSeen = pHost->GetSkin().m_bmpTempoPointer;
    if (!m_bmpKnobSeen.IsOk())
        return;
    // At 2 both pictures drawn at 2, when there are both.
    const CSkin& skin = pHost->GetSkin();
    const wxBitmap& knob2 = Skin(skin.m_bmpKnob);
    const wxBitmap& pointer2 = Skin(skin.m_bmpTempoPointer);
    const int k = &knob2 != &skin.m_bmpKnob && &pointer2 != &skin.m_bmpTempoPointer ? m_nPixelScale : 1;
    const wxImage knob = (k > 1 ? knob2 : m_bmpKnobSeen).ConvertToImage();
    const wxImage pointer =
        m_bmpPointerSeen.IsOk() ? (k > 1 ? pointer2 : m_bmpPointerSeen).ConvertToImage() : wxImage();
    // The pointer goes over the knob by OR, done here on the pixels: the
    // raster operation of the DC would not be bitwise.
    for (int f = 0; f < 12; f++) {
        wxImage face = knob.Copy();
        for (int y = 0; y < 28 * k && pointer.IsOk(); y++)
            for (int x = 0; x < 29 * k; x++) {
                const int sx = x, sy = 28 * k * f + y, dx = x + 2 * k, dy = y;
                if (sy >= pointer.GetHeight() || sx >= pointer.GetWidth() || dx >= face.GetWidth() ||
                    dy >= face.GetHeight())
                    continue;
                face.SetRGB(dx, dy, face.GetRed(dx, dy) | pointer.GetRed(sx, sy),
                            face.GetGreen(dx, dy) | pointer.GetGreen(sx, sy),
                            face.GetBlue(dx, dy) | pointer.GetBlue(sx, sy));
            }
        m_bmpTempoFace[f] = wxBitmap(face);
        m_bmpTempoFace[f].SetScaleFactor(k);
    }
}

void CDrumEditorView::DrawTempo(wxDC* pDC, LONG nTempo)
{
    CEditorHost* pHost = GetEditorHost();
    if (!m_bmpKnobSeen.IsSameAs(pHost->GetSkin().m_bmpKnob) || !m_bmpPointerSeen.IsSameAs(pHost->GetSkin().m_bmpTempoPointer) ||
        !m_bmpTempoFace[0].IsOk())
        MakeTempoFaces();
    wxDC* pTarget = DrawTarget(pDC);
    const int tempo = (int)(nTempo / 100);
    const int frame = std::clamp((tempo - TEMPO_MIN) / 10, 0, 11);
    if (m_bmpTempoFace[frame].IsOk())
        pTarget->DrawBitmap(m_bmpTempoFace[frame], 577, 7);
    wxString text = wxString::Format("%d", tempo);
    if (text.length() < 3)
        text = "0" + text;
    // The window is black: clearing it takes away a longer number before.
    const wxRect window(612, 11, 27, 18);
    pTarget->SetPen(*wxTRANSPARENT_PEN);
    pTarget->SetBrush(*wxBLACK_BRUSH);
    pTarget->DrawRectangle(window);
    pTarget->SetFont(pHost->GetSkin().m_font);
    pTarget->SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    pTarget->SetTextBackground(wxColour(0, 0, 0));
    pTarget->SetTextForeground(wxColour(0, 255, 0));
    // A typed tempo's two decimals, small, under the whole number's end;
    // the whole number keeps its place.
    const int nHundredths = (int)(nTempo % 100);
    pTarget->DrawText(text, nHundredths ? 613 : 615, nHundredths ? 11 : 14);
    wxRect changed = window;
    if (nHundredths) {
        pTarget->SetFont(wxFont(wxSize(4, 8), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
        const wxString decimals = wxString::Format(".%02d", nHundredths);
        const wxSize size = pTarget->GetTextExtent(decimals);
        pTarget->DrawText(decimals, 638 - size.x, 29 - size.y);
    }
    const wxSize extent = pTarget->GetTextExtent(text);
    DrawDone(pDC, wxRect(577, 7, 32, 32).Union(changed).Union(wxRect(wxPoint(615, 14), extent)));
}

void CDrumEditorView::SyncVolumeSlider(int row)
{
    if (row < 0 || row >= ROW_COUNT || !m_volumeSliders[row])
        return;
    m_volumeSliders[row]->SetPos(GetEditorHost()->GetRows().m_nVolumePos[row]);
    m_volumeSliders[row]->Refresh();
}

void CDrumEditorView::SyncPanSlider(int row)
{
    if (row < 0 || row >= ROW_COUNT || !m_panSliders[row])
        return;
    m_panSliders[row]->SetPos(GetEditorHost()->GetRows().m_nPanPos[row]);
    m_panSliders[row]->Refresh();
}

void CDrumEditorView::OnHScroll(wxCommandEvent& event)
{
    // Only our own sliders are believed; the object may be gone by now.
    const void* pFrom = event.GetEventObject();
    CBitmapSlider* pSlider = nullptr;
    for (int r = 0; r < ROW_COUNT && !pSlider; r++) {
        if (pFrom == m_volumeSliders[r])
            pSlider = m_volumeSliders[r];
        else if (pFrom == m_panSliders[r])
            pSlider = m_panSliders[r];
    }
    const int pos = event.GetInt();
    if (!pSlider || pos < 0 || pos > 4)
        return;
    // A notification the slider posted before it was set again (by an undo)
    // is stale; the slider's position now is the row's.
    if (pos != pSlider->GetPos())
        return;
    CEditorHost* pHost = GetEditorHost();
    CRowBank& rows = pHost->GetRows();
    const int row = pSlider->m_nRow;
    const int nHandle = rows.m_nSampleHandle[row];
    int* pnStored = pSlider->m_nKind == 0 ? &rows.m_nVolumePos[row] : &rows.m_nPanPos[row];
    if (pSlider->m_nKind != 0 && pSlider->m_nKind != 1)
        return;
    const bool bChanged = *pnStored != pos;
    *pnStored = pos;
    if (CDirectSoundEngine* pEngine = pHost->GetEngine()) {
        if (pSlider->m_nKind == 0)
            pEngine->SetVolume(nHandle, g_nVolumeByPos[pos]);
        else
            pEngine->SetPan(nHandle, g_nPanByPos[pos]);
    }
    if (bChanged)
        if (CDrumEditorDoc* pDoc = GetDocument())
            pDoc->CommitEdit(pSlider->m_nKind == 0 ? IDS_UNDO_VOLUME : IDS_UNDO_PAN);
}

void CDrumEditorView::OnPatternRestored()
{
    CDrumEditorDoc* pDoc = GetDocument();
    if (pDoc && pDoc->m_nBars > 0) {
        m_nCurrentStep %= (DWORD)(8 * pDoc->m_nBars);
        m_nShownStep %= (DWORD)(8 * pDoc->m_nBars);
    }
    InvalidateView();
}
