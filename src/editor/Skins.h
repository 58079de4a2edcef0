// Bitmaps and palettes from the program's bitmap resources: each skin
// bitmap is a device-independent bitmap (header, colour table, pixels) whose
// colour table is also the palette it is drawn with.
#pragma once

#include "wintypes.h"

#include <wx/bitmap.h>
#include <wx/palette.h>
#include <wx/window.h>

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

// The scheme numbers and the two letters their bitmaps' names end in.
#define SCHEME_INDUSTRIAL 0
#define SCHEME_CLASSIC 1
#define SCHEME_TOY 2
#define SCHEME_DISCO 3
const char* SchemeSuffix(int nScheme);

// A palette of the colour table that follows the header: 2^bits entries for
// up to 8 bits per pixel, none above (an invalid palette, *pnColors 0).
wxPalette CreateDIBPalette(const BITMAPINFOHEADER* pbi, int* pnColors);
// The bitmap resource as a bitmap, with its palette in *pPalette; an invalid
// bitmap, and *pPalette untouched, when there is no such resource (or it is
// damaged).
wxBitmap LoadResourceDIB(HINSTANCE hInstance, LPCSTR pszName, wxPalette* pPalette);
// The same without the palette.
wxBitmap LoadResourceBitmap(HINSTANCE hInstance, LPCSTR pszName);

// Every skin picture is also drawn at twice the resolution (its name ends in
// "2X"). For an application skin bitmap, the one to draw on a surface of
// nScale pixels to the point: at 2 the picture drawn at 2, whose scale
// factor makes it cover the same place; otherwise, or when it is missing,
// the bitmap itself.
const wxBitmap& SkinAtScale(const wxBitmap& bmp, int nScale);
// 2 on a screen of scale 2 or more (GDK_SCALE), else 1.
int PixelScaleOf(const wxWindow* pWindow);
