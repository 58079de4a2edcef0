#include "editor/BitmapSlider.h"

#include "editor/Skins.h"

#include <algorithm>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/popupwin.h>
#include <wx/stattext.h>

wxDEFINE_EVENT(EVT_SLIDER_HSCROLL, wxCommandEvent);
wxDEFINE_EVENT(EVT_SLIDER_VSCROLL, wxCommandEvent);

// --- tooltips ---------------------------------------------------------------

CSliderTips::CSliderTips(wxWindow* pOwner)
    : m_pOwner(pOwner), m_bActive(false), m_nDelay(100), m_nPending(0), m_nShown(0), m_timer(this),
      m_pPopup(nullptr)
{
    Bind(wxEVT_TIMER, &CSliderTips::OnTimer, this);
}

CSliderTips::~CSliderTips()
{
    m_timer.Stop();
    if (m_pPopup)
        m_pPopup->Destroy();
}

void CSliderTips::AddTool(int nId, const wxRect& rect, const wxString& text)
{
    m_tools[nId] = Tool{rect, text};
}

void CSliderTips::DelTool(int nId)
{
    if (nId == m_nShown || nId == m_nPending)
        Hide();
    m_tools.erase(nId);
}

void CSliderTips::Activate(bool bActive)
{
    m_bActive = bActive;
    if (!bActive)
        Hide();
}

int CSliderTips::ToolAt(const wxPoint& point) const
{
    for (const auto& [id, tool] : m_tools)
        if (tool.rect.Contains(point))
            return id;
    return 0;
}

void CSliderTips::RelayEvent(const wxMouseEvent& event)
{
    if (event.Leaving() || event.ButtonDown()) {
        Hide();
        return;
    }
    if (!event.Moving() && !event.Dragging() && !event.Entering())
        return;
    m_ptLast = event.GetPosition();
    int id = m_bActive ? ToolAt(m_ptLast) : 0;
    if (id == m_nShown && m_nShown)
        return;
    if (id != m_nPending || !id) {
        Hide();
        m_nPending = id;
        if (id)
            m_timer.StartOnce(m_nDelay);
    }
}

void CSliderTips::OnTimer(wxTimerEvent&)
{
    auto it = m_tools.find(m_nPending);
    if (!m_bActive || it == m_tools.end() || !m_pOwner->IsShownOnScreen())
        return;
    if (!m_pPopup) {
        m_pPopup = new wxPopupWindow(m_pOwner->GetParent() ? m_pOwner->GetParent() : m_pOwner, wxBORDER_SIMPLE);
        m_pPopup->SetBackgroundColour(wxColour(255, 255, 225));
        new wxStaticText(m_pPopup, wxID_ANY, wxEmptyString, wxPoint(3, 1));
    }
    auto* pText = static_cast<wxStaticText*>(m_pPopup->GetChildren().GetFirst()->GetData());
    pText->SetLabel(it->second.text);
    pText->SetForegroundColour(*wxBLACK);
    m_pPopup->SetClientSize(pText->GetBestSize() + wxSize(6, 2));
    m_pPopup->Position(m_pOwner->ClientToScreen(m_ptLast) + wxPoint(0, 18), wxSize(0, 0));
    m_pPopup->Show();
    m_nShown = m_nPending;
    m_nPending = 0;
}

void CSliderTips::Hide()
{
    m_timer.Stop();
    m_nPending = 0;
    m_nShown = 0;
    if (m_pPopup)
        m_pPopup->Hide();
}

wxString CSliderTips::GetShownText() const
{
    auto it = m_tools.find(m_nShown);
    return m_nShown && m_pPopup && m_pPopup->IsShown() && it != m_tools.end() ? it->second.text : wxString();
}

// --- the slider -------------------------------------------------------------

CBitmapSlider::CBitmapSlider()
    : m_bHorizontal(FALSE), m_bTracking(FALSE), m_nPositions(0), m_nPos(0), m_nPosAtPress(0), m_nID(0), m_nRow(0),
      m_nKind(0), m_toolTip(this), m_pBackground(nullptr), m_pThumb(nullptr), m_pPalette(nullptr), m_xBackground(0),
      m_yBackground(0)
{
}

CBitmapSlider::~CBitmapSlider()
{
    if (HasCapture())
        ReleaseMouse();
}

bool CBitmapSlider::Create(wxWindow* pParent, const wxRect& rect, UINT nId)
{
    if (!wxWindow::Create(pParent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE))
        return false;
    m_nID = nId;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_toolTip.SetDelay(100);
    m_toolTip.Activate(false);
    Bind(wxEVT_LEFT_DOWN, &CBitmapSlider::OnLButtonDown, this);
    Bind(wxEVT_LEFT_UP, &CBitmapSlider::OnLButtonUp, this);
    Bind(wxEVT_MOTION, &CBitmapSlider::OnMouseMove, this);
    Bind(wxEVT_ENTER_WINDOW, &CBitmapSlider::OnMouseOther, this);
    Bind(wxEVT_LEAVE_WINDOW, &CBitmapSlider::OnMouseOther, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CBitmapSlider::OnCaptureLost, this);
    Bind(wxEVT_PAINT, &CBitmapSlider::OnPaint, this);
    Bind(wxEVT_SIZE, &CBitmapSlider::OnSize, this);
    Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
        LayoutSegments();
        e.Skip();
    });
    return true;
}

BOOL CBitmapSlider::SetBitmaps(wxBitmap* pBackground, wxBitmap* pThumb, wxPalette* pPalette, int x, int y)
{
    m_pBackground = pBackground;
    m_pThumb = pThumb;
    m_pPalette = pPalette;
    m_xBackground = x;
    m_yBackground = y;
    m_bmpBackSeen = wxBitmap();
    return TRUE;
}

BOOL CBitmapSlider::SetPositionCount(int n)
{
    if (n <= 0)
        return FALSE;
    if (!m_pSegments.empty())
        for (int i = 1; i <= m_nPositions; i++)
            m_toolTip.DelTool(i);
    m_pSegments.assign((size_t)n, wxRect());
    m_nPositions = n;
    LayoutSegments();
    Refresh();
    return TRUE;
}

void CBitmapSlider::SetHorizontal(BOOL bHorizontal)
{
    m_bHorizontal = bHorizontal;
    LayoutSegments();
    Refresh();
}

void CBitmapSlider::LayoutSegments()
{
    const wxSize size = GetClientSize();
    const int n = (int)m_pSegments.size();
    for (int i = 0; i < n; i++) {
        if (m_bHorizontal) {
            int left = i * size.x / n, right = (i + 1) * size.x / n;
            m_pSegments[(size_t)i] = wxRect(left, 0, right - left, size.y);
        } else {
            int top = i * size.y / n, bottom = (i + 1) * size.y / n;
            m_pSegments[(size_t)i] = wxRect(0, top, size.x, bottom - top);
        }
    }
}

wxRect CBitmapSlider::GetSegment(int i) const
{
    return i >= 0 && i < (int)m_pSegments.size() ? m_pSegments[(size_t)i] : wxRect();
}

int CBitmapSlider::HitTest(const wxPoint& point) const
{
    for (int i = 0; i < (int)m_pSegments.size(); i++)
        if (m_pSegments[(size_t)i].Contains(point))
            return i;
    return m_nPosAtPress;
}

void CBitmapSlider::SetPos(int n)
{
    m_nPos = n;
    Notify();
}

void CBitmapSlider::StepPos(int nDelta)
{
    if (m_nPositions <= 0 || m_bTracking)
        return;
    const int n = std::clamp(m_nPos + nDelta, 0, m_nPositions - 1);
    if (n == m_nPos)
        return;
    m_nPos = n;
    Refresh();
    Notify();
}

void CBitmapSlider::Notify()
{
    if (m_nPositions <= 0 || !GetParent())
        return;
    // Posted, not sent: the parent hears of it from its own event loop.
    wxCommandEvent event(m_bHorizontal ? EVT_SLIDER_HSCROLL : EVT_SLIDER_VSCROLL, GetId());
    event.SetInt(m_nPos);
    event.SetExtraLong(SB_THUMBPOSITION);
    event.SetEventObject(this);
    wxQueueEvent(GetParent(), event.Clone());
}

BOOL CBitmapSlider::SetTipText(int i, const wxString* pText)
{
    if (pText)
        m_toolTip.AddTool(i + 1, GetSegment(i), *pText);
    else
        m_toolTip.DelTool(i + 1);
    return TRUE;
}

void CBitmapSlider::ActivateTips(BOOL bActivate)
{
    m_toolTip.Activate(bActivate != FALSE);
}

void CBitmapSlider::SetTipDelay(int nMilliseconds)
{
    m_toolTip.SetDelay(nMilliseconds);
}

void CBitmapSlider::Redraw()
{
    Refresh();
    Update();
}

void CBitmapSlider::OnLButtonDown(wxMouseEvent& event)
{
    m_toolTip.RelayEvent(event);
    if (!m_bTracking && m_nPositions > 0) {
        m_bTracking = TRUE;
        CaptureMouse();
        m_nPosAtPress = m_nPos;
        m_nPos = HitTest(event.GetPosition());
        Redraw();
    }
    event.Skip();
}

void CBitmapSlider::OnMouseMove(wxMouseEvent& event)
{
    if (m_bTracking && m_nPositions > 0) {
        m_nPos = HitTest(event.GetPosition());
        Redraw();
    }
    m_toolTip.RelayEvent(event);
    event.Skip();
}

void CBitmapSlider::OnLButtonUp(wxMouseEvent& event)
{
    m_toolTip.RelayEvent(event);
    if (m_bTracking && m_nPositions > 0) {
        m_bTracking = FALSE;
        if (HasCapture())
            ReleaseMouse();
        m_nPos = HitTest(event.GetPosition());
        Refresh();
        if (m_nPos != m_nPosAtPress)
            Notify();
        Update();
    }
    event.Skip();
}

void CBitmapSlider::OnMouseOther(wxMouseEvent& event)
{
    m_toolTip.RelayEvent(event);
    event.Skip();
}

void CBitmapSlider::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // Taken away mid-drag (a menu, another program): the press is undone.
    if (m_bTracking) {
        m_bTracking = FALSE;
        m_nPos = m_nPosAtPress;
        Redraw();
    }
}

void CBitmapSlider::OnSize(wxSizeEvent& event)
{
    LayoutSegments();
    event.Skip();
}

void CBitmapSlider::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    Paint(dc);
}

void CBitmapSlider::Paint(wxDC& dc)
{
    if (m_nPositions <= 0 || !m_pBackground || !m_pBackground->IsOk())
        return;
    const wxSize size = GetClientSize();
    // On a screen of scale 2 the pictures drawn at 2, when they are there.
    const int nScreen = PixelScaleOf(this);
    const wxBitmap& backAt = SkinAtScale(*m_pBackground, nScreen);
    const int k = &backAt != m_pBackground ? nScreen : 1;
    if (!m_bmpBackSeen.IsSameAs(*m_pBackground) || !m_bmpBackPiece.IsOk() || m_bmpBackPiece.GetScaleFactor() != k) {
        m_bmpBackSeen = *m_pBackground;
        // In points: a picture at 2 takes its parts so.
        wxRect piece(m_xBackground, m_yBackground, size.x, size.y);
        piece.Intersect(wxRect(backAt.GetLogicalSize()));
        m_bmpBackPiece = piece.IsEmpty() ? wxBitmap() : backAt.GetSubBitmap(piece);
        if (m_bmpBackPiece.IsOk())
            m_bmpBackPiece.SetScaleFactor(k);
    }
    if (m_bmpBackPiece.IsOk())
        dc.DrawBitmap(m_bmpBackPiece, 0, 0);
    if (!m_pThumb || !m_pThumb->IsOk() || m_nPos < 0 || m_nPos >= m_nPositions)
        return;
    if (!m_bmpThumbSeen.IsSameAs(*m_pThumb)) {
        m_bmpThumbSeen = *m_pThumb;
        m_thumbByWidth.clear();
    }
    const wxBitmap& thumbAt = SkinAtScale(*m_pThumb, nScreen);
    const int t = &thumbAt != m_pThumb ? nScreen : 1;
    const wxRect seg = m_pSegments[(size_t)m_nPos];
    const int key = (seg.width * 10000 + seg.height) * 4 + t;
    auto it = m_thumbByWidth.find(key);
    if (it == m_thumbByWidth.end()) {
        wxImage image = thumbAt.ConvertToImage();
        if (image.GetWidth() != t * seg.width || image.GetHeight() != t * seg.height)
            image.Rescale(t * seg.width, t * seg.height, wxIMAGE_QUALITY_NEAREST);
        wxBitmap thumb(image);
        thumb.SetScaleFactor(t);
        it = m_thumbByWidth.emplace(key, thumb).first;
    }
    dc.DrawBitmap(it->second, seg.x, seg.y);
}
