// The pictures that belong to no scheme: splash, menu bitmaps, the tempo
// cursor and the icons.
#pragma once

#include "Raster.h"

#include <string>

void DrawSplash(CCanvas& c);
// 13 x 13 menu pictures, numbered from bitmap 287: 0 Save, 1 New, 2 Open,
// 3 Help.
bool MenuBit(int nPicture, int x, int y);
// The tempo cursor: 0 transparent, 1 black, 2 white.
int CursorPixel(int x, int y);
// The program's icon (0) and the document's icon (1), with their coverage.
void DrawIcon(int nIcon, CCanvas& picture, CCanvas& alpha);
