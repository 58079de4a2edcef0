// The four looks of the editor and the nine pictures each one is made of.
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

struct SkinSet
{
    CCanvas back{640, 400}, cellOn{7, 14}, cellOff{7, 14}, playOff{236, 23}, playOn{236, 23},
        progressFull{476, 23}, progressEmpty{476, 23}, knob{32, 32}, slider{5, 14};
};

void DrawSkin(const Look& look, SkinSet& set);

// The tempo pointer: twelve 29 x 28 frames stacked top to bottom.
bool PointerBit(int x, int y);
