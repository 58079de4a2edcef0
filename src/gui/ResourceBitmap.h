// Bitmaps and palettes from the program's bitmap resources: each such
// bitmap is a device-independent bitmap (header, colour table, pixels) whose
// colour table is also the palette it is drawn with.
#pragma once

#include "platform/wintypes.h"

#include <wx/bitmap.h>
#include <wx/palette.h>

#pragma pack(push, 1)
struct BITMAPINFOHEADER
{
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD
{
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the header of a device-independent bitmap is 40 bytes");

#define BI_RGB 0

// A palette of the colour table that follows the header: 2^bits entries for
// up to 8 bits per pixel, none above (an invalid palette, *pnColors 0).
wxPalette CreateDIBPalette(const BITMAPINFOHEADER* pbi, int* pnColors);
// The bitmap resource as a bitmap, with its palette in *pPalette; an invalid
// bitmap, and *pPalette untouched, when there is no such resource (or it is
// damaged).
wxBitmap LoadResourceDIB(HINSTANCE hInstance, LPCSTR pszName, wxPalette* pPalette);
// The same without the palette.
wxBitmap LoadResourceBitmap(HINSTANCE hInstance, LPCSTR pszName);
