#include "editor/DrumEditorView.h"

#include "app/CommandIds.h"
#include "app/DrumEditorApp.h"
#include "app/MainFrame.h"
#include "editor/DrumEditorDoc.h"

#include <wx/dcclient.h>

wxIMPLEMENT_DYNAMIC_CLASS(CDrumEditorView, wxView);

namespace {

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
    }

    void Detach() { m_pView = nullptr; }

private:
    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        if (m_pView)
            m_pView->OnDraw(&dc);
    }

    CDrumEditorView* m_pView;
};

} // namespace

CDrumEditorView::CDrumEditorView()
    : m_nContextRow(-1), m_bPlaying(FALSE), m_nCurrentStep(0), m_bTempoDrag(FALSE), m_xDragAnchor(0),
      m_yDragAnchor(0), m_timer(5), m_hWnd(nullptr), m_wRun(0), m_pCanvas(nullptr)
{
}

CDrumEditorView::~CDrumEditorView()
{
    DestroyWindow(m_hWnd);
    if (m_pCanvas) {
        static_cast<CViewCanvas*>(m_pCanvas)->Detach();
        m_pCanvas->Destroy();
    }
}

bool CDrumEditorView::OnCreate(wxDocument* pDoc, long flags)
{
    if (!wxView::OnCreate(pDoc, flags))
        return false;
    CMainFrame* pFrame = GetApp()->GetMainFrame();
    if (!pFrame)
        return false;
    SetFrame(pFrame);
    m_pCanvas = new CViewCanvas(pFrame->GetViewParent(), this);
    m_hWnd = CreateMessageTarget(this);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnPlayStop(); }, ID_PLAY);
    Activate(true);
    return true;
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
    if (m_pCanvas)
        m_pCanvas->Refresh(false);
}

void CDrumEditorView::OnUpdate(wxView*, wxObject* pHint)
{
    auto* pUpdate = dynamic_cast<CUpdateHint*>(pHint);
    if (pUpdate && pUpdate->m_lHint == HINT_CONTENTS_DISCARDED && m_bPlaying) {
        StopPlayback();
        return;
    }
    if (m_pCanvas)
        m_pCanvas->Refresh(false);
}

LRESULT CDrumEditorView::WindowProc(UINT uMsg, WPARAM wParam, LPARAM)
{
    if (uMsg == WM_SEQUENCER_TICK)
        OnSequencerTick(wParam);
    return 0;
}

void CDrumEditorView::OnChangeFilename()
{
    // "Untitled - TAKTwerk", "groove.tkw - TAKTwerk"
    if (wxWindow* pFrame = GetFrame())
        if (CDrumEditorDoc* pDoc = GetDocument())
            pFrame->SetLabel(pDoc->GetUserReadableName() + " - " + GetApp()->GetAppDisplayName());
}

void CDrumEditorView::OnDraw(wxDC* pDC)
{
    pDC->SetBackground(wxBrush(wxColour(24, 24, 28)));
    pDC->Clear();
}

void CDrumEditorView::DrawCell(wxDC*, int, int)
{
}

void CDrumEditorView::DrawRowName(wxDC*, int)
{
}

void CDrumEditorView::DrawTempo(wxDC*, int)
{
}

void CDrumEditorView::DrawPattern(wxDC*)
{
}

void CDrumEditorView::SyncVolumeSlider(int)
{
}

void CDrumEditorView::SyncPanSlider(int)
{
}
