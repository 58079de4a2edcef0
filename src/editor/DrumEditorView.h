// The editor view: the 640 x 400 surface that shows the pattern, with the
// transport that plays it.
#pragma once

#include "msgwin/MsgWin.h"
#include "sound/MMTimer.h"
#include "wintypes.h"

#include <wx/docview.h>
#include <wx/window.h>

class CDrumEditorDoc;

#define VIEW_WIDTH 640
#define VIEW_HEIGHT 400

// One copy the transport display makes: the top-left w x h of a skin bitmap
// to (x, y) on the view.
enum TransportSource { TRANSPORT_PROGRESS_FULL, TRANSPORT_PROGRESS_EMPTY, TRANSPORT_PLAY_ON, TRANSPORT_PLAY_OFF };
struct TransportCopy
{
    TransportSource nSource;
    int x, y, w, h;
};

class CDrumEditorView : public wxView, public CMessageTarget
{
public:
    CDrumEditorView();
    ~CDrumEditorView() override;

    bool OnCreate(wxDocument* pDoc, long flags) override;
    bool OnClose(bool bDeleteWindow) override;
    void OnDraw(wxDC* pDC) override;
    void OnUpdate(wxView* pSender, wxObject* pHint) override;
    void OnChangeFilename() override;
    // After every New and Open: the whole view is drawn afresh.
    virtual void OnInitialUpdate();

    CDrumEditorDoc* GetDocument() const;
    wxWindow* GetCanvas() const { return m_pCanvas; }

    // Drawing. Each takes a DC and accepts NULL, meaning the view's own.
    void DrawCell(wxDC* pDC, int row, int step);
    void DrawRowName(wxDC* pDC, int row);
    void DrawTempo(wxDC* pDC, int tempo);
    void DrawTransport(wxDC* pDC);
    void DrawPattern(wxDC* pDC);
    void SyncVolumeSlider(int row);
    void SyncPanSlider(int row);

    // Transport (ViewTransport.cpp).
    void OnPlayStop();
    void StartPlayback();
    void StopPlayback();
    // wRun tells ticks of an earlier Play from those of the current one.
    void OnSequencerTick(WPARAM wRun);
    void OnAppActivate(BOOL bActive);
    LRESULT WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // The bar, then the Play button over it.
    static void GetTransportCopies(BOOL bPlaying, DWORD nStep, TransportCopy copies[2]);

    // Mouse editing and row commands (ViewMouse.cpp).
    void OnLButtonDown(const wxPoint& point);
    void OnLButtonUp(const wxPoint& point);
    void OnMouseMove(const wxPoint& point);
    void OnRButtonDown(const wxPoint& point);
    void OnActivateRow();
    void OnResetRow();
    void OnResetAll();
    void OnColorScheme();

    int m_nContextRow;
    BOOL m_bPlaying;
    DWORD m_nCurrentStep;
    BOOL m_bTempoDrag;
    int m_xDragAnchor, m_yDragAnchor;
    CMMTimer m_timer;
    HWND m_hWnd;    // where the timer posts the ticks
    WPARAM m_wRun;  // counts the Plays; carried by each tick

protected:
    wxWindow* m_pCanvas;

    wxDECLARE_DYNAMIC_CLASS(CDrumEditorView);
};
