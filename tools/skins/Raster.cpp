#include "Raster.h"

#include <algorithm>
#include <cmath>
#include <map>

Rgb MakeRgb(int r, int g, int b)
{
    return Rgb{r / 255.0f, g / 255.0f, b / 255.0f};
}

Rgb Mix(Rgb a, Rgb b, float t)
{
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(Rgb a, float k)
{
    return Rgb{a.r * k, a.g * k, a.b * k};
}

float CRandom::Next()
{
    m_s ^= m_s << 13;
    m_s ^= m_s >> 17;
    m_s ^= m_s << 5;
    return (m_s & 0xFFFFFF) / float(0x1000000);
}

CCanvas::CCanvas(int w, int h, Rgb fill, int nScale)
    : m_w(w), m_h(h), m_k(std::max(nScale, 1)), m_px((size_t)w * h * m_k * m_k, fill)
{
}

Rgb CCanvas::Pixel(int px, int py) const
{
    if (px < 0 || py < 0 || px >= PixelWidth() || py >= PixelHeight())
        return Rgb();
    return m_px[(size_t)py * PixelWidth() + px];
}

void CCanvas::SetPixel(int px, int py, Rgb c)
{
    if (px < 0 || py < 0 || px >= PixelWidth() || py >= PixelHeight())
        return;
    m_px[(size_t)py * PixelWidth() + px] = c;
}

void CCanvas::BlendPixel(int px, int py, Rgb c, float a)
{
    if (px < 0 || py < 0 || px >= PixelWidth() || py >= PixelHeight() || a <= 0)
        return;
    Rgb& p = m_px[(size_t)py * PixelWidth() + px];
    p = Mix(p, c, std::min(a, 1.0f));
}

Rgb CCanvas::Get(int x, int y) const
{
    return Pixel(x * m_k, y * m_k);
}

void CCanvas::Set(int x, int y, Rgb c)
{
    for (int j = 0; j < m_k; j++)
        for (int i = 0; i < m_k; i++)
            SetPixel(x * m_k + i, y * m_k + j, c);
}

void CCanvas::Blend(int x, int y, Rgb c, float a)
{
    for (int j = 0; j < m_k; j++)
        for (int i = 0; i < m_k; i++)
            BlendPixel(x * m_k + i, y * m_k + j, c, a);
}

void CCanvas::CopyFrom(const CCanvas& src, int sx, int sy)
{
    for (int j = 0; j < PixelHeight(); j++)
        for (int i = 0; i < PixelWidth(); i++)
            SetPixel(i, j, src.Pixel(sx * m_k + i, sy * m_k + j));
}

void CCanvas::FillRect(int x, int y, int w, int h, Rgb c, float a)
{
    for (int j = y * m_k; j < (y + h) * m_k; j++)
        for (int i = x * m_k; i < (x + w) * m_k; i++)
            BlendPixel(i, j, c, a);
}

void CCanvas::VGradient(int x, int y, int w, int h, Rgb top, Rgb bottom)
{
    const int n = h * m_k;
    for (int j = 0; j < n; j++) {
        Rgb c = Mix(top, bottom, n > 1 ? j / float(n - 1) : 0);
        for (int i = 0; i < w * m_k; i++)
            SetPixel(x * m_k + i, y * m_k + j, c);
    }
}

void CCanvas::HGradient(int x, int y, int w, int h, Rgb left, Rgb right)
{
    const int n = w * m_k;
    for (int i = 0; i < n; i++) {
        Rgb c = Mix(left, right, n > 1 ? i / float(n - 1) : 0);
        for (int j = 0; j < h * m_k; j++)
            SetPixel(x * m_k + i, y * m_k + j, c);
    }
}

void CCanvas::Bevel(int x, int y, int w, int h, Rgb light, Rgb dark, float a)
{
    for (int i = x; i < x + w; i++) {
        Blend(i, y, light, a);
        Blend(i, y + h - 1, dark, a);
    }
    for (int j = y + 1; j < y + h - 1; j++) {
        Blend(x, j, light, a);
        Blend(x + w - 1, j, dark, a);
    }
}

namespace {

// Coverage of a pixel by a shape given its signed distance in pixels
// (negative inside).
float Coverage(float d)
{
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

} // namespace

// The shapes walk their pixels; (px, py) is a pixel's centre in layout units
// and distances are turned into pixels before the coverage.
void CCanvas::RoundRect(int x, int y, int w, int h, float radius, Rgb c, float a)
{
    for (int j = y * m_k; j < (y + h) * m_k; j++)
        for (int i = x * m_k; i < (x + w) * m_k; i++) {
            float px = (i + 0.5f) / m_k, py = (j + 0.5f) / m_k;
            float qx = std::max(std::max(x + radius - px, px - (x + w - radius)), 0.0f);
            float qy = std::max(std::max(y + radius - py, py - (y + h - radius)), 0.0f);
            float d = std::sqrt(qx * qx + qy * qy) - radius;
            BlendPixel(i, j, c, a * Coverage(d * m_k));
        }
}

void CCanvas::Circle(float cx, float cy, float radius, Rgb c, float a)
{
    for (int j = int((cy - radius - 1) * m_k); j <= int((cy + radius + 1) * m_k); j++)
        for (int i = int((cx - radius - 1) * m_k); i <= int((cx + radius + 1) * m_k); i++) {
            float d = std::hypot((i + 0.5f) / m_k - cx, (j + 0.5f) / m_k - cy) - radius;
            BlendPixel(i, j, c, a * Coverage(d * m_k));
        }
}

void CCanvas::Ring(float cx, float cy, float radius, float width, Rgb c, float a)
{
    for (int j = int((cy - radius - 1) * m_k); j <= int((cy + radius + 1) * m_k); j++)
        for (int i = int((cx - radius - 1) * m_k); i <= int((cx + radius + 1) * m_k); i++) {
            float d = std::fabs(std::hypot((i + 0.5f) / m_k - cx, (j + 0.5f) / m_k - cy) - (radius - width / 2)) -
                      width / 2;
            BlendPixel(i, j, c, a * Coverage(d * m_k));
        }
}

void CCanvas::ShadedDisc(float cx, float cy, float radius, Rgb base, float light)
{
    for (int j = int((cy - radius - 1) * m_k); j <= int((cy + radius + 1) * m_k); j++)
        for (int i = int((cx - radius - 1) * m_k); i <= int((cx + radius + 1) * m_k); i++) {
            float fx = (i + 0.5f) / m_k, fy = (j + 0.5f) / m_k;
            float dx = (fx - cx) / radius, dy = (fy - cy) / radius;
            float d = std::hypot(fx - cx, fy - cy) - radius;
            float shade = 1 + light * (-0.7f * dx - 0.7f * dy) * 0.5f;
            BlendPixel(i, j, ::Scale(base, std::max(shade, 0.0f)), Coverage(d * m_k));
        }
}

void CCanvas::Line(float x0, float y0, float x1, float y1, float width, Rgb c, float a)
{
    float minx = std::min(x0, x1) - width, maxx = std::max(x0, x1) + width;
    float miny = std::min(y0, y1) - width, maxy = std::max(y0, y1) + width;
    float vx = x1 - x0, vy = y1 - y0, len2 = vx * vx + vy * vy;
    for (int j = int(miny * m_k); j <= int(maxy * m_k); j++)
        for (int i = int(minx * m_k); i <= int(maxx * m_k); i++) {
            float px = (i + 0.5f) / m_k - x0, py = (j + 0.5f) / m_k - y0;
            float t = len2 > 0 ? std::clamp((px * vx + py * vy) / len2, 0.0f, 1.0f) : 0;
            float d = std::hypot(px - t * vx, py - t * vy) - width / 2;
            BlendPixel(i, j, c, a * Coverage(d * m_k));
        }
}

void CCanvas::BrushedGrain(int x, int y, int w, int h, float amount, uint32_t seed, int streak)
{
    CRandom rnd(seed);
    const int pw = w * m_k;
    std::vector<float> row(pw);
    for (int j = y * m_k; j < (y + h) * m_k; j++) {
        float rowShift = (rnd.Next() - 0.5f) * amount;
        float v = 0;
        for (int i = 0; i < pw; i++) {
            // A running average of noise makes the long streaks of brushing.
            v += ((rnd.Next() - 0.5f) - v) / (streak * m_k);
            row[i] = rowShift + v * amount * 2.5f;
        }
        for (int i = 0; i < pw; i++) {
            Rgb p = Pixel(x * m_k + i, j);
            SetPixel(x * m_k + i, j, ::Scale(p, 1 + row[i]));
        }
    }
}

void CCanvas::WoodGrain(int x, int y, int w, int h, Rgb light, Rgb dark, uint32_t seed)
{
    CRandom rnd(seed);
    float phase[4], freq[4];
    for (int k = 0; k < 4; k++) {
        phase[k] = rnd.Next() * 6.283f;
        freq[k] = 0.004f + rnd.Next() * 0.012f;
    }
    for (int pj = y * m_k; pj < (y + h) * m_k; pj++)
        for (int pi = x * m_k; pi < (x + w) * m_k; pi++) {
            const float i = (pi + 0.5f) / m_k - 0.5f, j = (pj + 0.5f) / m_k - 0.5f;
            float warp = 0;
            for (int k = 0; k < 4; k++)
                warp += std::sin(i * freq[k] + phase[k]) * (3.0f - k * 0.6f);
            float ring = std::sin((j + warp) * 0.9f) * 0.5f + 0.5f;
            float fine = std::sin((j + warp * 1.7f) * 3.1f + i * 0.02f) * 0.5f + 0.5f;
            float t = std::pow(ring, 3.0f) * 0.7f + fine * 0.2f + (rnd.Next() - 0.5f) * 0.12f;
            SetPixel(pi, pj, Mix(light, dark, std::clamp(t, 0.0f, 1.0f)));
        }
}

void CCanvas::Noise(int x, int y, int w, int h, float amount, uint32_t seed)
{
    CRandom rnd(seed);
    for (int j = y * m_k; j < (y + h) * m_k; j++)
        for (int i = x * m_k; i < (x + w) * m_k; i++)
            SetPixel(i, j, ::Scale(Pixel(i, j), 1 + (rnd.Next() - 0.5f) * amount));
}

void CCanvas::Rivet(float cx, float cy, float radius, Rgb base)
{
    Circle(cx + 0.6f, cy + 0.8f, radius + 0.4f, Rgb(), 0.55f);
    ShadedDisc(cx, cy, radius, base, 1.2f);
    Circle(cx - radius * 0.35f, cy - radius * 0.35f, radius * 0.35f, MakeRgb(255, 255, 255), 0.7f);
}

namespace {

// 5 x 7 glyphs, one string of 35 characters per letter, '#' set.
const std::map<char, const char*>& Glyphs()
{
    static const std::map<char, const char*> s_glyphs = {
        {'A', ".###.#...##...#######...##...##...#"}, {'B', "####.#...#####.#...##...##...#####."},
        {'C', ".#####....#....#....#....#.....####"},  {'D', "####.#...##...##...##...##...#####."},
        {'E', "######....####.#....#....#....#####"}, {'F', "######....####.#....#....#....#...."},
        {'G', ".#####....#....#.####...##...#.###."}, {'H', "#...##...#######...##...##...##...#"},
        {'I', "#####..#....#....#....#....#..#####"}, {'J', "....#....#....#....#....##...#.###."},
        {'K', "#...##..#.#.#..##...#.#..#..#.#...#"}, {'L', "#....#....#....#....#....#....#####"},
        {'M', "#...###.###.#.##...##...##...##...#"}, {'N', "#...###..##.#.##..###...##...##...#"},
        {'O', ".###.#...##...##...##...##...#.###."}, {'P', "####.#...##...#####.#....#....#...."},
        {'Q', ".###.#...##...##...##.#.##..#..##.#"}, {'R', "####.#...##...#####.#.#..#..#.#...#"},
        {'S', ".#####....#.....###.....#....#####."}, {'T', "#####..#....#....#....#....#....#.."},
        {'U', "#...##...##...##...##...##...#.###."}, {'V', "#...##...##...##...#.#.#..#.#...#.."},
        {'W', "#...##...##...##.#.##.#.###.###...#"}, {'X', "#...##...#.#.#...#...#.#.#...##...#"},
        {'Y', "#...##...#.#.#...#....#....#....#.."}, {'Z', "#####....#...#...#...#...#....#####"},
        {'0', ".###.#...##..###.#.###..##...#.###."}, {'1', "..#...##....#....#....#....#...###."},
        {'2', ".###.#...#....#...#...#...#...#####"}, {'3', "#####...#...#.....#.....##...#.###."},
        {'4', "...#...##..#.#.#..#.#####...#....#."}, {'5', "######....####.....#....##...#.###."},
        {'6', "..##..#...#....####.#...##...#.###."}, {'7', "#####....#...#...#...#....#....#..."},
        {'8', ".###.#...##...#.###.#...##...#.###."}, {'9', ".###.#...##...#.####....#...#..##.."},
        {'w', "..........#...##...##.#.##.#.#.#.#."}, {'e', "...........###.#...#######.....###."},
        {'r', "..........#.##.##..##....#....#...."}, {'k', "#....#....#..#.#.#..##...#.#..#..#."},
        {'.', "...............................##.."}, {'-', "................###................"},
        {'/', "....#...#...#...#...#...#...#......"},
    };
    return s_glyphs;
}

} // namespace

void CCanvas::Text(int x, int y, const std::string& text, int scale, Rgb c, float a)
{
    int cx = x;
    for (char ch : text) {
        auto it = Glyphs().find(ch);
        if (it != Glyphs().end()) {
            const char* g = it->second;
            for (int gy = 0; gy < 7; gy++)
                for (int gx = 0; gx < 5; gx++) {
                    size_t k = (size_t)gy * 5 + gx;
                    if (k < std::char_traits<char>::length(g) && g[k] == '#')
                        FillRect(cx + gx * scale, y + gy * scale, scale, scale, c, a);
                }
        }
        cx += 6 * scale;
    }
}

int CCanvas::TextWidth(const std::string& text, int scale)
{
    return text.empty() ? 0 : (int)text.size() * 6 * scale - scale;
}

void CCanvas::Blit(const CCanvas& src, int x, int y)
{
    for (int j = 0; j < src.PixelHeight(); j++)
        for (int i = 0; i < src.PixelWidth(); i++)
            SetPixel(x * m_k + i, y * m_k + j, src.Pixel(i, j));
}
