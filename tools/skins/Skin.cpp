// Draws one scheme's nine pictures. The background is drawn first; the
// knob takes its surroundings from it so that the two meet seamlessly.
#include "Skin.h"

#include "Layout.h"

#include <cmath>

namespace {

const Rgb kBlack = MakeRgb(0, 0, 0), kWhite = MakeRgb(255, 255, 255);

void Surface(CCanvas& c, Material m, int x, int y, int w, int h, Rgb top, Rgb bottom, uint32_t seed)
{
    switch (m) {
    case Material::Steel:
        c.VGradient(x, y, w, h, top, bottom);
        c.BrushedGrain(x, y, w, h, 0.09f, seed, 40);
        break;
    case Material::Beige:
        c.VGradient(x, y, w, h, top, bottom);
        c.Noise(x, y, w, h, 0.035f, seed);
        break;
    case Material::Plastic:
        c.VGradient(x, y, w, h, top, bottom);
        // The gloss of moulded plastic: a soft highlight near the top edge.
        for (int j = 0; j < std::min(h, 12); j++)
            c.FillRect(x, y + j, w, 1, kWhite, 0.18f * (1 - j / 12.0f));
        c.Noise(x, y, w, h, 0.015f, seed);
        break;
    case Material::Velvet: {
        c.VGradient(x, y, w, h, top, bottom);
        c.Noise(x, y, w, h, 0.08f, seed);
        CRandom rnd(seed * 7 + 1);
        const Rgb sparkle[3] = {MakeRgb(255, 80, 210), MakeRgb(0, 230, 255), kWhite};
        for (int k = 0; k < w * h / 900; k++) {
            float sx = x + rnd.Next() * w, sy = y + rnd.Next() * h, a = 0.25f + rnd.Next() * 0.5f;
            Rgb col = sparkle[(int)(rnd.Next() * 3) % 3];
            c.Blend((int)sx, (int)sy, col, a);
            c.Blend((int)sx - 1, (int)sy, col, a * 0.35f);
            c.Blend((int)sx + 1, (int)sy, col, a * 0.35f);
            c.Blend((int)sx, (int)sy - 1, col, a * 0.35f);
            c.Blend((int)sx, (int)sy + 1, col, a * 0.35f);
        }
        break;
    }
    case Material::Wood:
        c.WoodGrain(x, y, w, h, top, bottom, seed);
        break;
    }
}

void Sunken(CCanvas& c, int x, int y, int w, int h, float a = 0.6f)
{
    c.Bevel(x, y, w, h, kBlack, kWhite, a);
}

void Raised(CCanvas& c, int x, int y, int w, int h, float a = 0.5f)
{
    c.Bevel(x, y, w, h, kWhite, kBlack, a);
}

void DrawLogo(CCanvas& c, const Look& look)
{
    const int x = 3, y = 7; // "werk" ends before the progress well at x = 101
    c.Text(x + 1, y + 1, "TAKT", 2, look.logoShade, 0.9f);
    c.Text(x + 1 + 48, y + 1, "werk", 2, look.logoShade, 0.9f);
    c.Text(x, y, "TAKT", 2, look.logo);
    c.Text(x + 48, y, "werk", 2, Mix(look.logo, kWhite, 0.25f));
    c.Text(x + 10, y + 19, "DRUM MACHINE", 1, Mix(look.logo, kWhite, 0.3f), 0.8f);
}

void DrawGrid(CCanvas& c, const Look& look)
{
    const int gridH = kRows * kRowPitch;
    // Every other bar is set off by a tint, and each bar by a groove.
    for (int b = 0; b < 4; b++) {
        if (b % 2 == 0)
            c.FillRect(kGridLeft + b * kBarW, kGridTop, kBarW, gridH, look.barTint, 0.11f);
        if (b > 0) {
            c.FillRect(kGridLeft + b * kBarW - 1, kGridTop, 1, gridH, kBlack, 0.6f);
            c.FillRect(kGridLeft + b * kBarW, kGridTop, 1, gridH, kWhite, 0.2f);
        }
    }
    for (int r = 0; r < kRows; r++) {
        if (r > 0)
            c.FillRect(kGridLeft, kGridTop + r * kRowPitch, 4 * kBarW, 1, look.rowLine, 0.55f);
        for (int s = 0; s < kSteps; s++) {
            int x = kCellX + s * kStepPitch - 1, y = kCellY + r * kRowPitch - 1;
            c.FillRect(x, y, kCellW + 2, kCellH + 2, look.well);
            Sunken(c, x - 1, y - 1, kCellW + 4, kCellH + 4, 0.35f);
        }
    }
}

void DrawNameColumn(CCanvas& c, const Look& look)
{
    Sunken(c, kNameX - 1, kNameY - 1, kNameW + 2, kRows * kNameH + 1 - 1, 0.7f);
    for (int r = 0; r < kRows; r++) {
        c.FillRect(kNameX, kNameY + r * kNameH, kNameW, kNameH - 1, kBlack);
        c.FillRect(kNameX, kNameY + r * kNameH + kNameH - 1, kNameW, 1, MakeRgb(28, 30, 28));
    }
    (void)look;
}

void DrawTrack(CCanvas& c, const Look& look, int x, int y, bool bPan)
{
    // A wedge that grows towards full volume; the pan track marks its centre.
    for (int i = 0; i < kSliderW; i++) {
        float t = bPan ? std::fabs(i - (kSliderW - 1) / 2.0f) / (kSliderW / 2.0f) : i / float(kSliderW - 1);
        int hh = 1 + (int)std::lround(t * 4);
        c.FillRect(x + i, y + kSliderH - 1 - hh, 1, hh, look.tick, 0.28f);
    }
    c.FillRect(x, y + 5, kSliderW, 4, look.track);
    Sunken(c, x, y + 5, kSliderW, 4, 0.5f);
    const int centres[5] = {2, 7, 12, 17, 23};
    for (int k = 0; k < 5; k++) {
        bool bMain = bPan ? k == 2 : k == 4;
        c.FillRect(x + centres[k], y + (bMain ? 0 : 1), 1, bMain ? 4 : 3, look.tick, bMain ? 0.95f : 0.6f);
    }
}

void DrawSliderColumn(CCanvas& c, const Look& look)
{
    const int x = kVolumeX - 3, w = 640 - x;
    c.FillRect(x, kGridTop, w, kRows * kRowPitch + 3, kBlack, 0.12f);
    c.FillRect(x, kGridTop - 1, 1, kRows * kRowPitch + 4, kBlack, 0.5f);
    c.FillRect(x + 1, kGridTop - 1, 1, kRows * kRowPitch + 4, kWhite, 0.12f);
    for (int r = 0; r < kRows; r++) {
        DrawTrack(c, look, kVolumeX, kSliderY + r * kRowPitch, false);
        DrawTrack(c, look, kPanX, kSliderY + r * kRowPitch, true);
    }
}

float PointerAngle(int frame)
{
    // From about seven o'clock to five o'clock, clockwise.
    const float pi = 3.14159265f;
    return (-150.0f + frame * 300.0f / (kPointerFrames - 1)) * pi / 180.0f;
}

void DrawKnobSurround(CCanvas& c, const Look& look)
{
    c.Circle(kKnobCX, kKnobCY, 15.5f, kBlack, 0.35f);
    for (int f = 0; f < kPointerFrames; f++) {
        float a = PointerAngle(f);
        float dx = std::sin(a), dy = -std::cos(a);
        float size = (f == 0 || f == kPointerFrames - 1) ? 1.3f : 0.9f;
        c.Circle(kKnobCX + dx * 14.2f, kKnobCY + dy * 14.2f, size, look.label, 0.9f);
    }
}

void DrawTempoWindow(CCanvas& c, const Look& look)
{
    c.FillRect(612, 11, 27, 18, kBlack);
    Sunken(c, 611, 10, 29, 20, 0.7f);
    // The label stays on the band, clear of the panel's lighter edge below
    // it, and takes whichever of a light or a dark ink stands out there.
    const int x = 617, w = CCanvas::TextWidth("BPM", 1), h = 7, y = kGridTop - h;
    float fLuma = 0;
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++) {
            Rgb p = c.Get(i, j);
            fLuma += 0.2126f * p.r + 0.7152f * p.g + 0.0722f * p.b;
        }
    fLuma /= (float)(w * h);
    Rgb ink = fLuma < 0.45f ? Mix(look.logo, kWhite, 0.5f) : Mix(look.logoShade, kBlack, 0.4f);
    c.Text(x, y, "BPM", 1, ink, 1.0f);
}

void DrawBack(CCanvas& c, const Look& look)
{
    Surface(c, look.panel, 0, 0, 640, 400, look.panelTop, look.panelBottom, 11);
    Surface(c, look.band, 0, 0, 640, kGridTop, look.bandTop, look.bandBottom, 23);
    c.FillRect(0, kGridTop - 1, kVolumeX - 3, 1, kBlack, 0.6f);
    c.FillRect(0, kGridTop, kVolumeX - 3, 1, kWhite, 0.18f);
    DrawGrid(c, look);
    DrawNameColumn(c, look);
    DrawSliderColumn(c, look);
    Sunken(c, kProgressX - 1, kProgressY - 1, kProgressW + 2, kProgressH + 2, 0.7f);
    DrawKnobSurround(c, look);
    DrawTempoWindow(c, look);
    DrawLogo(c, look);
    if (look.rivets) {
        const float spots[][2] = {{3.5f, 3.5f}, {96.5f, 3.5f}, {3.5f, 33.5f}, {96.5f, 33.5f}};
        for (auto& p : spots)
            c.Rivet(p[0], p[1], 1.8f, MakeRgb(150, 155, 160));
    }
}

// Off, on, and the two other levels of a hit: an accent is the lit cell
// with a dark accent mark (">") across it, a ghost note a lit rim around a
// dark hollow with a spark in it, so each reads at a glance.
void DrawCellPicture(CCanvas& c, const Look& look, CellLook kind)
{
    const bool bOn = kind != CellLook::Off;
    c.FillRect(0, 0, kCellW, kCellH, look.well);
    Rgb base = bOn ? look.cellOn : look.cellOff;
    c.RoundRect(0, 0, kCellW, kCellH, look.cellRadius, Scale(base, 0.8f));
    c.RoundRect(1, 1, kCellW - 2, kCellH - 2, std::max(look.cellRadius - 1, 0.5f), base);
    if (kind == CellLook::Ghost) {
        c.RoundRect(2, 2, kCellW - 4, kCellH - 4, 1.0f, Scale(Mix(look.cellOff, look.well, 0.5f), 0.4f));
        c.FillRect(3, 6, 1, 2, look.cellOn);
    } else if (kind == CellLook::Accent) {
        c.RoundRect(2, 2, kCellW - 4, kCellH - 4, 1.0f, look.cellGlow, 0.75f);
        const Rgb mark = Scale(look.cellOn, 0.15f);
        c.Line(1.6f, 3.2f, 5.2f, 7.0f, 1.5f, mark);
        c.Line(5.2f, 7.0f, 1.6f, 10.8f, 1.5f, mark);
    } else if (bOn) {
        c.RoundRect(2, 2, kCellW - 4, kCellH - 4, 1.0f, look.cellGlow, 0.75f);
        c.FillRect(3, 3, 1, kCellH - 6, kWhite, 0.6f);
    } else {
        c.FillRect(1, 1, kCellW - 2, 1, kWhite, 0.35f);
        c.FillRect(1, kCellH - 2, kCellW - 2, 1, kBlack, 0.25f);
    }
}

void DrawThumb(CCanvas& c, const Look& look)
{
    c.FillRect(0, 0, 5, 14, look.thumb);
    c.HGradient(0, 0, 5, 14, Mix(look.thumb, kWhite, 0.35f), Scale(look.thumb, 0.7f));
    Raised(c, 0, 0, 5, 14, 0.6f);
    c.FillRect(2, 2, 1, 10, look.thumbLine);
}

void DrawProgress(CCanvas& c, const Look& look, bool bFull)
{
    c.FillRect(0, 0, kProgressW, kProgressH, look.channel);
    for (int x = 2; x < kProgressW - 2; x++) {
        if (x % 3 == 1)
            continue;
        Rgb col = bFull ? Mix(look.fillFrom, look.fillTo, x / float(kProgressW)) : Mix(look.channel, look.fillFrom, 0.18f);
        c.VGradient(x, 2, 1, kProgressH - 4, Mix(col, kWhite, bFull ? 0.35f : 0.05f), Scale(col, 0.75f));
    }
    Sunken(c, 0, 0, kProgressW, kProgressH, 0.6f);
}

void DrawPlayButton(CCanvas& c, const Look& look, bool bOn)
{
    Rgb face = bOn ? look.buttonLit : look.button;
    Rgb text = bOn ? look.buttonLitText : look.buttonText;
    c.FillRect(0, 0, kPlayW, kPlayH, kBlack);
    c.VGradient(1, 1, kPlayW - 2, kPlayH - 2, Mix(face, kWhite, 0.3f), Scale(face, 0.78f));
    if (bOn)
        c.FillRect(1, 1, kPlayW - 2, kPlayH - 2, look.buttonLitText, 0.06f);
    Raised(c, 1, 1, kPlayW - 2, kPlayH - 2, bOn ? 0.3f : 0.6f);
    const std::string label = bOn ? "STOP" : "PLAY";
    const int tw = CCanvas::TextWidth(label, 2), x = (kPlayW - tw) / 2 + 9, y = 5;
    if (bOn) {
        c.FillRect(x - 20, y + 1, 11, 11, text);
    } else {
        for (int j = 0; j < 13; j++)
            c.FillRect(x - 20, y + j, 1 + std::min(j, 12 - j), 1, text);
    }
    c.Text(x + 1, y + 1, label, 2, kBlack, 0.25f);
    c.Text(x, y, label, 2, text);
}

void DrawKnob(CCanvas& knob, const CCanvas& back, const Look& look)
{
    knob.CopyFrom(back, kKnobX, kKnobY);
    const float cx = 16, cy = 16;
    knob.Circle(cx + 0.8f, cy + 1.2f, 12.5f, kBlack, 0.5f);
    knob.Ring(cx, cy, 12.2f, 1.6f, look.knobRing);
    // A knurled skirt, then the face.
    for (int k = 0; k < 24; k++) {
        float a = k * 6.2831853f / 24;
        knob.Line(cx + std::sin(a) * 8.5f, cy - std::cos(a) * 8.5f, cx + std::sin(a) * 10.8f,
                  cy - std::cos(a) * 10.8f, 1.0f, Scale(look.knob, 1.6f), 0.8f);
    }
    knob.ShadedDisc(cx, cy, 8.3f, look.knob, 0.9f);
    knob.Ring(cx, cy, 8.3f, 0.8f, kBlack, 0.5f);
}

} // namespace

void DrawSkin(const Look& look, SkinSet& set)
{
    DrawBack(set.back, look);
    DrawCellPicture(set.cellOn, look, CellLook::On);
    DrawCellPicture(set.cellOff, look, CellLook::Off);
    DrawCellPicture(set.cellAccent, look, CellLook::Accent);
    DrawCellPicture(set.cellGhost, look, CellLook::Ghost);
    DrawPlayButton(set.playOff, look, false);
    DrawPlayButton(set.playOn, look, true);
    DrawProgress(set.progressFull, look, true);
    DrawProgress(set.progressEmpty, look, false);
    DrawKnob(set.knob, set.back, look);
    DrawThumb(set.slider, look);
}

// The pointer frames are shared by every scheme.
bool PointerBit(int x, int y)
{
    return PointerBitAt(x, y, 1);
}

bool PointerBitAt(int x, int y, int k)
{
    int frame = y / (kPointerH * k);
    float py = ((y % (kPointerH * k)) + 0.5f) / k, px = (x + 0.5f) / k;
    // The knob's centre within a frame.
    const float cx = kKnobCX - kPointerX, cy = kKnobCY - kPointerY;
    float a = PointerAngle(frame), dx = std::sin(a), dy = -std::cos(a);
    float vx = px - cx, vy = py - cy;
    float along = vx * dx + vy * dy, across = std::fabs(vx * dy - vy * dx);
    return along >= 1.5f && along <= 10.5f && across <= 1.25f;
}
