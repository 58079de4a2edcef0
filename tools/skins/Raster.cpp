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

CCanvas::CCanvas(int w, int h, Rgb fill) : m_w(w), m_h(h), m_px((size_t)w * h, fill)
{
}

Rgb CCanvas::Get(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_w || y >= m_h)
        return Rgb();
    return m_px[(size_t)y * m_w + x];
}

void CCanvas::Set(int x, int y, Rgb c)
{
    if (x < 0 || y < 0 || x >= m_w || y >= m_h)
        return;
    m_px[(size_t)y * m_w + x] = c;
}

void CCanvas::Blend(int x, int y, Rgb c, float a)
{
    if (x < 0 || y < 0 || x >= m_w || y >= m_h || a <= 0)
        return;
    Rgb& p = m_px[(size_t)y * m_w + x];
    p = Mix(p, c, std::min(a, 1.0f));
}

void CCanvas::FillRect(int x, int y, int w, int h, Rgb c, float a)
{
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            Blend(i, j, c, a);
}

void CCanvas::VGradient(int x, int y, int w, int h, Rgb top, Rgb bottom)
{
    for (int j = 0; j < h; j++) {
        Rgb c = Mix(top, bottom, h > 1 ? j / float(h - 1) : 0);
        for (int i = 0; i < w; i++)
            Set(x + i, y + j, c);
    }
}

void CCanvas::HGradient(int x, int y, int w, int h, Rgb left, Rgb right)
{
    for (int i = 0; i < w; i++) {
        Rgb c = Mix(left, right, w > 1 ? i / float(w - 1) : 0);
        for (int j = 0; j < h; j++)
            Set(x + i, y + j, c);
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

// Coverage of a pixel by a shape given its signed distance (negative inside).
float Coverage(float d)
{
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

} // namespace

void CCanvas::RoundRect(int x, int y, int w, int h, float radius, Rgb c, float a)
{
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++) {
            float px = i + 0.5f, py = j + 0.5f;
            float qx = std::max(std::max(x + radius - px, px - (x + w - radius)), 0.0f);
            float qy = std::max(std::max(y + radius - py, py - (y + h - radius)), 0.0f);
            float d = std::sqrt(qx * qx + qy * qy) - radius;
            Blend(i, j, c, a * Coverage(d));
        }
}

void CCanvas::Circle(float cx, float cy, float radius, Rgb c, float a)
{
    for (int j = int(cy - radius - 1); j <= int(cy + radius + 1); j++)
        for (int i = int(cx - radius - 1); i <= int(cx + radius + 1); i++) {
            float d = std::hypot(i + 0.5f - cx, j + 0.5f - cy) - radius;
            Blend(i, j, c, a * Coverage(d));
        }
}

void CCanvas::Ring(float cx, float cy, float radius, float width, Rgb c, float a)
{
    for (int j = int(cy - radius - 1); j <= int(cy + radius + 1); j++)
        for (int i = int(cx - radius - 1); i <= int(cx + radius + 1); i++) {
            float d = std::fabs(std::hypot(i + 0.5f - cx, j + 0.5f - cy) - (radius - width / 2)) - width / 2;
            Blend(i, j, c, a * Coverage(d));
        }
}

void CCanvas::ShadedDisc(float cx, float cy, float radius, Rgb base, float light)
{
    for (int j = int(cy - radius - 1); j <= int(cy + radius + 1); j++)
        for (int i = int(cx - radius - 1); i <= int(cx + radius + 1); i++) {
            float dx = (i + 0.5f - cx) / radius, dy = (j + 0.5f - cy) / radius;
            float d = std::hypot(i + 0.5f - cx, j + 0.5f - cy) - radius;
            float shade = 1 + light * (-0.7f * dx - 0.7f * dy) * 0.5f;
            Blend(i, j, Scale(base, std::max(shade, 0.0f)), Coverage(d));
        }
}

void CCanvas::Line(float x0, float y0, float x1, float y1, float width, Rgb c, float a)
{
    float minx = std::min(x0, x1) - width, maxx = std::max(x0, x1) + width;
    float miny = std::min(y0, y1) - width, maxy = std::max(y0, y1) + width;
    float vx = x1 - x0, vy = y1 - y0, len2 = vx * vx + vy * vy;
    for (int j = int(miny); j <= int(maxy); j++)
        for (int i = int(minx); i <= int(maxx); i++) {
            float px = i + 0.5f - x0, py = j + 0.5f - y0;
            float t = len2 > 0 ? std::clamp((px * vx + py * vy) / len2, 0.0f, 1.0f) : 0;
            float d = std::hypot(px - t * vx, py - t * vy) - width / 2;
            Blend(i, j, c, a * Coverage(d));
        }
}

void CCanvas::BrushedGrain(int x, int y, int w, int h, float amount, uint32_t seed, int streak)
{
    CRandom rnd(seed);
    std::vector<float> row(w);
    for (int j = y; j < y + h; j++) {
        float rowShift = (rnd.Next() - 0.5f) * amount;
        float v = 0;
        for (int i = 0; i < w; i++) {
            // A running average of noise makes the long streaks of brushing.
            v += ((rnd.Next() - 0.5f) - v) / streak;
            row[i] = rowShift + v * amount * 2.5f;
        }
        for (int i = 0; i < w; i++) {
            Rgb p = Get(x + i, j);
            Set(x + i, j, Scale(p, 1 + row[i]));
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
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++) {
            float warp = 0;
            for (int k = 0; k < 4; k++)
                warp += std::sin(i * freq[k] + phase[k]) * (3.0f - k * 0.6f);
            float ring = std::sin((j + warp) * 0.9f) * 0.5f + 0.5f;
            float fine = std::sin((j + warp * 1.7f) * 3.1f + i * 0.02f) * 0.5f + 0.5f;
            float t = std::pow(ring, 3.0f) * 0.7f + fine * 0.2f + (rnd.Next() - 0.5f) * 0.12f;
            Set(i, j, Mix(light, dark, std::clamp(t, 0.0f, 1.0f)));
        }
}

void CCanvas::Noise(int x, int y, int w, int h, float amount, uint32_t seed)
{
    CRandom rnd(seed);
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            Set(i, j, Scale(Get(i, j), 1 + (rnd.Next() - 0.5f) * amount));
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
    for (int j = 0; j < src.Height(); j++)
        for (int i = 0; i < src.Width(); i++)
            Set(x + i, y + j, src.Get(i, j));
}
