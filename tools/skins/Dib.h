// Writing the generated pictures as the program's resources: 8-bit and 1-bit
// device-independent bitmaps (header, colour table, bottom-up rows padded to
// four bytes), a cursor and an icon.
#pragma once

#include "Raster.h"

#include <functional>
#include <string>
#include <vector>

struct PaletteEntry
{
    uint8_t r, g, b;
};
using Palette = std::vector<PaletteEntry>;

// A 256-colour palette that serves every picture given: black, white and
// pure green first (the text colours), the rest by median cut.
Palette BuildPalette(const std::vector<const CCanvas*>& pictures);

bool WriteDib8(const std::string& path, const CCanvas& picture, const Palette& palette);
// All of the canvas's pixels in true colour: the pictures drawn at 2.
bool WriteDib24(const std::string& path, const CCanvas& picture);
// bit(x, y) gives the pixel: colour-table entry 1 when true, else entry 0.
bool WriteDib1(const std::string& path, int w, int h, const std::function<bool(int, int)>& bit,
               PaletteEntry off, PaletteEntry on);
// A 32 x 32 cursor (.cur layout): shape pixels are black or white, the rest
// transparent; hot spot in pixels.
bool WriteCursor(const std::string& path, const std::function<int(int, int)>& pixel, int xHot, int yHot);
// An icon (.ico layout) with one 32-bit image per picture, alpha from a.
bool WriteIcon(const std::string& path, const std::vector<const CCanvas*>& pictures,
               const std::vector<const CCanvas*>& alphas);
