// A font of a size given in pixels, as a Windows program asks for one: the
// largest point size whose characters are no taller (and, with a width, no
// wider) than asked.
#pragma once

#include <wx/font.h>
#include <wx/gdicmn.h>

// The same font wx's pixel-size constructor chooses, found in two or three
// measurements instead of its seven or so (each a font loaded at a new size,
// some 0.6 ms apiece at start-up). A width of 0 leaves the width free.
wxFont MakePixelSizedFont(const wxSize& pixels, wxFontFamily family, wxFontStyle style, wxFontWeight weight);
