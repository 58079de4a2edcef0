#include "app/SplashDlg.h"

#include "gui/ResourceBitmap.h"
#include "platform/resources/Resources.h"
#include "res/ResourceIds.h"

#include <wx/dcclient.h>
#include <wx/display.h>

#define SPLASH_MILLISECONDS 2000

CSplashDlg::CSplashDlg(wxWindow* pParent) : CTemplateDialog(pParent, IDD_SPLASH), m_nTimer(this), m_pPalette(nullptr)
{
    m_bitmap = LoadResourceDIB(GetModuleInstance(), "splash", &m_palette);
    // The picture is drawn on a child that can hold the keyboard focus: GTK
    // gives a window without one no key events.
    m_pSurface = new wxWindow(this, wxID_ANY, wxPoint(0, 0), wxSize(320, 200), wxWANTS_CHARS | wxBORDER_NONE);
    m_pSurface->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_pSurface->Bind(wxEVT_PAINT, &CSplashDlg::OnPaint, this);
    Bind(wxEVT_TIMER, &CSplashDlg::OnTimer, this);
    // Before the template dialog's own key hook, so Enter counts as well.
    Unbind(wxEVT_CHAR_HOOK, &CSplashDlg::OnCancelKey, this);
    Bind(wxEVT_CHAR_HOOK, &CSplashDlg::OnKey, this);
}

int CSplashDlg::ShowModal()
{
    OnInitDialog();
    return CTemplateDialog::ShowModal();
}

// The window takes the picture's size and sits in the middle of the screen;
// the timer starts now, so the 2 seconds count from here.
void CSplashDlg::OnInitDialog()
{
    int w = m_bitmap.IsOk() ? m_bitmap.GetWidth() : 320;
    int h = m_bitmap.IsOk() ? m_bitmap.GetHeight() : 200;
    wxRect screen = wxDisplay(0u).GetGeometry();
    SetSize(screen.x + (screen.width - w) / 2, screen.y + (screen.height - h) / 2, w, h);
    SetClientSize(w, h);
    m_pSurface->SetSize(0, 0, w, h);
    SetPalette(&m_palette);
    m_nTimer.StartOnce(SPLASH_MILLISECONDS);
    m_pSurface->SetFocus();
    CallAfter([this] {
        Raise();
        m_pSurface->SetFocus();
    });
}

wxPalette* CSplashDlg::SetPalette(wxPalette* pPalette)
{
    wxPalette* pOld = m_pPalette;
    m_pPalette = pPalette;
    m_pSurface->Refresh(false);
    return pOld;
}

void CSplashDlg::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(m_pSurface);
    if (m_bitmap.IsOk())
        dc.DrawBitmap(m_bitmap, 0, 0, false);
}

void CSplashDlg::OnTimer(wxTimerEvent&)
{
    if (IsModal())
        EndModal(0);
}

void CSplashDlg::OnKey(wxKeyEvent& event)
{
    int key = event.GetKeyCode();
    if (!IsModal())
        event.Skip();
    else if (key == WXK_ESCAPE)
        EndModal(wxID_CANCEL);
    else if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)
        EndModal(wxID_OK);
    else
        event.Skip();
}

// The picture and palette go as soon as the window does.
bool CSplashDlg::Destroy()
{
    m_nTimer.Stop();
    m_bitmap = wxBitmap();
    m_palette = wxPalette();
    m_pPalette = nullptr;
    return CTemplateDialog::Destroy();
}
