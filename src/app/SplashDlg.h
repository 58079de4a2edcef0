// The splash screen (template 171): the SPLASH picture, centred on the screen
// at its own size, shown modally by start-up until its 2-second timer ends it
// (Enter and Escape end it sooner).
#pragma once

#include "gui/TemplateDialog.h"

#include <wx/bitmap.h>
#include <wx/palette.h>
#include <wx/timer.h>

class CSplashDlg : public CTemplateDialog
{
public:
    explicit CSplashDlg(wxWindow* pParent);

    int ShowModal() override;
    bool Destroy() override;
    // Stores the palette the picture is realized with; returns the old one.
    wxPalette* SetPalette(wxPalette* pPalette);

    wxBitmap m_bitmap;
    wxPalette m_palette;
    wxTimer m_nTimer;
    wxPalette* m_pPalette;

private:
    void OnInitDialog();
    void OnPaint(wxPaintEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnKey(wxKeyEvent& event);

    wxWindow* m_pSurface;
};
