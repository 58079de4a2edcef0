// The skin: the pictures the view, its sliders and its transport are drawn
// from, one set per colour scheme, with the palette of the background.
#pragma once

#include "gui/ResourceBitmap.h"

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/palette.h>

// The scheme numbers and the two letters their bitmaps' names end in.
#define SCHEME_INDUSTRIAL 0
#define SCHEME_CLASSIC 1
#define SCHEME_TOY 2
#define SCHEME_DISCO 3
const char* SchemeSuffix(int nScheme);

class CSkin
{
public:
    // Loads scheme nScheme's bitmaps into the members in place, so every
    // pointer to a member (the sliders keep some) sees the new picture.
    void Load(int nScheme);

    wxBitmap m_bmpBack;
    wxBitmap m_bmpCellOn;
    wxBitmap m_bmpCellOff;
    wxBitmap m_bmpPlayOff;
    wxBitmap m_bmpPlayOn;
    wxBitmap m_bmpProgressFull;
    wxBitmap m_bmpProgressEmpty;
    wxBitmap m_bmpTempoPointer;
    wxBitmap m_bmpKnob;
    wxBitmap m_bmpSlider;
    wxPalette m_palette; // the background's, which the window is drawn with
    wxFont m_font;       // the row names'
};
