// The program's and the document's icons at the sizes of a desktop icon
// theme, each drawn for its size (not scaled from another), and written as
// PNG files.
#pragma once

#include "Raster.h"

#include <string>

// nIcon 0: the program, 1: a pattern document. 16 and 32 pixels are the
// pictures of the program's own .ico resources.
void DrawIconAt(int nIcon, int nSize, CCanvas& picture, CCanvas& alpha);

// The large pictures' design as a scalable (SVG) picture.
std::string IconSvg(int nIcon);

// 8-bit RGBA, alpha taken from the coverage canvas' red channel.
bool WritePng(const std::string& path, const CCanvas& picture, const CCanvas& alpha);
