// The four looks of the editor and the eleven pictures each one is made of.
// Coordinates are those of the editor view's layout.
#pragma once

#include "Raster.h"

#include <string>

enum class Material
{
    Steel,   // dark brushed steel
    Beige,   // warm painted panel
    Plastic, // glossy moulded plastic
    Velvet,  // deep purple with sparkles
    Wood,
};

struct Look
{
    std::string suffix;
    Material panel, band;
    Rgb panelTop, panelBottom, bandTop, bandBottom;
    Rgb well, barTint, rowLine;
    Rgb cellOff, cellOn, cellGlow;
    float cellRadius;
    Rgb track, tick, thumb, thumbLine;
    Rgb knob, knobRing;
    Rgb logo, logoShade, label;
    Rgb button, buttonText, buttonLit, buttonLitText;
    Rgb channel, fillFrom, fillTo;
    bool rivets;
};

const Look& GetLook(int nScheme); // 0..3: Industrial, Classic, Toy, Disco

enum class CellLook
{
    Off,
    On,
    Accent,
    Ghost,
};

// The eleven pictures, k pixels to each point of the layout.
struct SkinSet
{
    explicit SkinSet(int k = 1)
        : back(640, 400, Rgb(), k), cellOn(7, 14, Rgb(), k), cellOff(7, 14, Rgb(), k), cellAccent(7, 14, Rgb(), k),
          cellGhost(7, 14, Rgb(), k), playOff(236, 23, Rgb(), k),
          playOn(236, 23, Rgb(), k), progressFull(476, 23, Rgb(), k), progressEmpty(476, 23, Rgb(), k),
          knob(32, 32, Rgb(), k), slider(5, 14, Rgb(), k)
    {
    }
    CCanvas back, cellOn, cellOff, cellAccent, cellGhost, playOff, playOn, progressFull, progressEmpty, knob, slider;
};

void DrawSkin(const Look& look, SkinSet& set);

// The tempo pointer: twelve 29 x 28 frames stacked top to bottom.
bool PointerBit(int x, int y);
// The same at k pixels to the point: twelve 29k x 28k frames.
bool PointerBitAt(int x, int y, int k);
