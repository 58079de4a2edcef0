// A small true-colour canvas with the few drawing operations the skins are
// made of. Everything is computed in floating point from fixed seeds, so the
// generator's output is the same on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb
{
    float r = 0, g = 0, b = 0;
};

Rgb MakeRgb(int r, int g, int b);
Rgb Mix(Rgb a, Rgb b, float t);
Rgb Scale(Rgb a, float k);

// Drawing takes the coordinates of the view's layout; a canvas of scale k
// holds k x k pixels for each of them and draws every shape, gradient and
// grain at its own resolution, so a picture at 2 is drawn anew, not doubled.
class CCanvas
{
public:
    CCanvas(int w, int h, Rgb fill = Rgb(), int nScale = 1);

    int Width() const { return m_w; }
    int Height() const { return m_h; }
    int Scale() const { return m_k; }
    int PixelWidth() const { return m_w * m_k; }
    int PixelHeight() const { return m_h * m_k; }
    Rgb Pixel(int px, int py) const;
    void SetPixel(int px, int py, Rgb c);
    void BlendPixel(int px, int py, Rgb c, float a);
    // Get gives the first pixel of a layout point; Set and Blend cover all k x k.
    Rgb Get(int x, int y) const;
    void Set(int x, int y, Rgb c);
    // Blends c over the pixel with coverage a (0..1); outside pixels are ignored.
    void Blend(int x, int y, Rgb c, float a);
    // The part of src at (sx, sy) of this canvas's size, pixel for pixel
    // (both of one scale).
    void CopyFrom(const CCanvas& src, int sx, int sy);

    void FillRect(int x, int y, int w, int h, Rgb c, float a = 1);
    void VGradient(int x, int y, int w, int h, Rgb top, Rgb bottom);
    void HGradient(int x, int y, int w, int h, Rgb left, Rgb right);
    // A one-pixel frame: light on the top and left, dark on the bottom and
    // right (raised), or the other way round (sunken).
    void Bevel(int x, int y, int w, int h, Rgb light, Rgb dark, float a = 1);
    void RoundRect(int x, int y, int w, int h, float radius, Rgb c, float a = 1);
    void Circle(float cx, float cy, float radius, Rgb c, float a = 1);
    void Ring(float cx, float cy, float radius, float width, Rgb c, float a = 1);
    // A disc shaded as if lit from the top left.
    void ShadedDisc(float cx, float cy, float radius, Rgb base, float light);
    void Line(float x0, float y0, float x1, float y1, float width, Rgb c, float a = 1);
    // Horizontal grain: brushed metal or wood, varying with the seed.
    void BrushedGrain(int x, int y, int w, int h, float amount, uint32_t seed, int streak);
    void WoodGrain(int x, int y, int w, int h, Rgb light, Rgb dark, uint32_t seed);
    void Noise(int x, int y, int w, int h, float amount, uint32_t seed);
    void Rivet(float cx, float cy, float radius, Rgb base);
    // The built-in 5 x 7 pixel font, each pixel a scale x scale block.
    void Text(int x, int y, const std::string& text, int scale, Rgb c, float a = 1);
    static int TextWidth(const std::string& text, int scale);
    void Blit(const CCanvas& src, int x, int y);

private:
    int m_w, m_h, m_k;
    std::vector<Rgb> m_px;
};

// A deterministic pseudo-random sequence (xorshift) in 0..1.
class CRandom
{
public:
    explicit CRandom(uint32_t seed) : m_s(seed ? seed : 1) {}
    float Next();

private:
    uint32_t m_s;
};
