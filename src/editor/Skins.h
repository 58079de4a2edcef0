// The skin: the pictures the view, its sliders and its transport are drawn
// from, one set per colour scheme, with the palette of the background.
#pragma once

#include "gui/ResourceBitmap.h"

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/palette.h>
#include <wx/bmpbndl.h>
#include <wx/window.h>

#include <map>
#include <string>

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
    wxBitmap m_bmpCellAccent;
    wxBitmap m_bmpCellGhost;
    wxBitmap m_bmpPlayOff;
    wxBitmap m_bmpPlayOn;
    wxBitmap m_bmpProgressFull;
    wxBitmap m_bmpProgressEmpty;
    wxBitmap m_bmpTempoPointer;
    wxBitmap m_bmpKnob;
    wxBitmap m_bmpSlider;
    wxPalette m_palette; // the background's, which the window is drawn with
    wxFont m_font;       // the row names'

    // Each picture above with its picture drawn at 2 (its name ends in
    // "2X"), as one bundle, and the bundle's bitmap for a scale of 2, by the
    // member they go with. Loaded when a surface of scale 2 first asks.
    struct Picture2x
    {
        std::string strName;
        bool bLoaded = false;
        wxBitmapBundle bundle;
        wxBitmap bmpAt2;
    };
    std::map<const wxBitmap*, Picture2x> m_pictures2x;
    // The member's picture at 2, or the member itself when there is none.
    const wxBitmap& BitmapAt2(const wxBitmap& member);

private:
    void Load2x(wxBitmap& member, const std::string& strName);
};

// For a skin bitmap of the editor's host, the one to draw on a surface of
// nScale pixels to the point: at 2 the picture drawn at 2, whose scale
// factor makes it cover the same place; otherwise, or when it is missing,
// the bitmap itself.
const wxBitmap& SkinAtScale(const wxBitmap& bmp, int nScale);
// 2 on a screen of scale 2 or more (GDK_SCALE), else 1.
int PixelScaleOf(const wxWindow* pWindow);
