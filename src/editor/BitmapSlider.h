// A small control with a fixed number of positions laid out as equal
// segments. It draws its piece of the shared background and the thumb
// stretched over the current segment, and tells its parent of a new position
// with a posted scroll event.
#pragma once

#include "platform/wintypes.h"

#include <map>
#include <string>
#include <vector>
#include <wx/bitmap.h>
#include <wx/palette.h>
#include <wx/timer.h>
#include <wx/window.h>

class wxPopupWindow;

// Posted to the parent: GetInt() is the position, GetExtraLong() the scroll
// code (SB_THUMBPOSITION), GetEventObject() the slider.
wxDECLARE_EVENT(EVT_SLIDER_HSCROLL, wxCommandEvent);
wxDECLARE_EVENT(EVT_SLIDER_VSCROLL, wxCommandEvent);

// The tooltips of one control: one text per rectangle, shown after the
// pointer has rested that long over it.
class CSliderTips : public wxEvtHandler
{
public:
    explicit CSliderTips(wxWindow* pOwner);
    ~CSliderTips() override;

    void AddTool(int nId, const wxRect& rect, const wxString& text);
    void DelTool(int nId);
    void Activate(bool bActive);
    void SetDelay(int nMilliseconds) { m_nDelay = nMilliseconds; }
    // Every mouse event of the owner passes through here.
    void RelayEvent(const wxMouseEvent& event);
    void Hide();

    // The tip on screen, or "" when none is shown.
    wxString GetShownText() const;
    int GetDelay() const { return m_nDelay; }
    bool IsActive() const { return m_bActive; }

private:
    struct Tool
    {
        wxRect rect;
        wxString text;
    };
    void OnTimer(wxTimerEvent&);
    int ToolAt(const wxPoint& point) const;

    wxWindow* m_pOwner;
    std::map<int, Tool> m_tools;
    bool m_bActive;
    int m_nDelay;
    int m_nPending; // tool waiting for its delay, 0 for none
    int m_nShown;   // tool on screen, 0 for none
    wxPoint m_ptLast;
    wxTimer m_timer;
    wxPopupWindow* m_pPopup;
};

class CBitmapSlider : public wxWindow
{
public:
    CBitmapSlider();
    ~CBitmapSlider() override;

    // Creates the control window over rect of the parent (WM_CREATE's work).
    bool Create(wxWindow* pParent, const wxRect& rect, UINT nId);

    BOOL SetBitmaps(wxBitmap* pBackground, wxBitmap* pThumb, wxPalette* pPalette, int x, int y);
    BOOL SetPositionCount(int n);
    void SetHorizontal(BOOL bHorizontal);
    void SetPos(int n);
    int GetPos() const { return m_nPos; }
    // A key moved the thumb by nDelta positions: the parent hears of it as
    // of a drag that ended there, and of nothing at either end.
    void StepPos(int nDelta);
    // The keys reach the sliders through the view, which keeps the focus.
    bool AcceptsFocus() const override { return false; }
    BOOL SetTipText(int i, const wxString* pText);
    void ActivateTips(BOOL bActivate);
    void SetTipDelay(int nMilliseconds);

    // The segment rectangles, in client coordinates.
    wxRect GetSegment(int i) const;
    int HitTest(const wxPoint& point) const;
    // Draws the control as its paint handler does.
    void Paint(wxDC& dc);
    CSliderTips* GetTips() { return &m_toolTip; }

    BOOL m_bHorizontal;
    BOOL m_bTracking;
    int m_nPositions;
    int m_nPos;
    int m_nPosAtPress;
    UINT m_nID;
    int m_nRow;
    int m_nKind;

private:
    void LayoutSegments();
    void Notify();
    void OnLButtonDown(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseOther(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent&);
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent& event);
    void Redraw();

    CSliderTips m_toolTip;
    wxBitmap* m_pBackground;
    wxBitmap* m_pThumb;
    wxPalette* m_pPalette;
    int m_xBackground, m_yBackground;
    std::vector<wxRect> m_pSegments;
    // The piece of background under the control and the thumb at each
    // segment width, made again when the scheme's bitmaps change.
    wxBitmap m_bmpBackSeen, m_bmpThumbSeen, m_bmpBackPiece;
    std::map<int, wxBitmap> m_thumbByWidth;
};
