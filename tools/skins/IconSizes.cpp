#include "IconSizes.h"

#include "Extras.h"
#include "Skin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
#include <zlib.h>

namespace {

const Rgb kWhite = MakeRgb(255, 255, 255);
const char kPattern[] = "#...#.#.#...#..#";

// The 4 x 4 cells, centred, with whole-pixel cells and gaps so every size
// stays sharp.
void Cells(CCanvas& c, int x0, int y0, int cell, int gap, float radius, Rgb off, Rgb on)
{
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
            c.RoundRect(x0 + i * (cell + gap), y0 + j * (cell + gap), cell, cell, radius,
                        kPattern[j * 4 + i] == '#' ? on : off);
}

void DrawLarge(int nIcon, int n, CCanvas& picture, CCanvas& alpha)
{
    const float k = n / 32.0f;
    const Look& look = GetLook(0);
    const int inset = (int)std::lround(k);
    if (nIcon == 0) {
        alpha.RoundRect(inset, inset, n - 2 * inset, n - 2 * inset, 4 * k, kWhite);
        picture.VGradient(0, 0, n, n, MakeRgb(90, 94, 100), MakeRgb(40, 42, 46));
        int cell = (int)std::floor(5 * k), gap = std::max(1, (int)std::floor(k));
        int x0 = (n - 4 * cell - 3 * gap) / 2;
        Cells(picture, x0, x0, cell, gap, std::max(1.0f, k), look.cellOff, look.cellOn);
    } else {
        int m = n / 8;
        alpha.FillRect(m, 0, n - 2 * m, n, kWhite);
        picture.FillRect(0, 0, n, n, MakeRgb(248, 248, 244));
        for (int w = 0; w < std::max(1, n / 32); w++)
            picture.Bevel(m + w, w, n - 2 * (m + w), n - 2 * w, MakeRgb(160, 160, 160), MakeRgb(90, 90, 90));
        int cell = (int)std::floor(3 * k), gap = std::max(1, (int)std::floor(k));
        int x0 = (n - 4 * cell - 3 * gap) / 2;
        Cells(picture, x0, x0, cell, gap, std::max(1.0f, k * 0.7f), MakeRgb(190, 190, 190), look.cellOn);
    }
}

void PutBe32(std::vector<unsigned char>& v, uint32_t u)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back((unsigned char)(u >> s));
}

bool WriteChunk(FILE* f, const char* type, const std::vector<unsigned char>& data)
{
    std::vector<unsigned char> out;
    PutBe32(out, (uint32_t)data.size());
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, out.data() + 4, (uInt)(out.size() - 4));
    PutBe32(out, (uint32_t)crc);
    return std::fwrite(out.data(), 1, out.size(), f) == out.size();
}

unsigned char ToByte(float v)
{
    return (unsigned char)std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f);
}

std::string Hex(Rgb c)
{
    char sz[8];
    std::snprintf(sz, sizeof(sz), "#%02x%02x%02x", ToByte(c.r), ToByte(c.g), ToByte(c.b));
    return sz;
}

// The cells of the large pictures, centred in a 32-unit square.
std::string SvgCells(float cell, float gap, float radius, Rgb off, Rgb on)
{
    const float x0 = (32 - 4 * cell - 3 * gap) / 2;
    std::string out;
    char sz[200];
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
            std::snprintf(sz, sizeof(sz), "  <rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\" fill=\"%s\"/>\n",
                          x0 + i * (cell + gap), x0 + j * (cell + gap), cell, cell, radius,
                          Hex(kPattern[j * 4 + i] == '#' ? on : off).c_str());
            out += sz;
        }
    return out;
}

} // namespace

std::string IconSvg(int nIcon)
{
    // DrawLarge's design in 32 units, as shapes.
    const Look& look = GetLook(0);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">\n";
    if (nIcon == 0) {
        out += "  <defs><linearGradient id=\"face\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
               "<stop offset=\"0\" stop-color=\"" + Hex(MakeRgb(90, 94, 100)) + "\"/>"
               "<stop offset=\"1\" stop-color=\"" + Hex(MakeRgb(40, 42, 46)) + "\"/></linearGradient></defs>\n";
        out += "  <rect x=\"1\" y=\"1\" width=\"30\" height=\"30\" rx=\"4\" fill=\"url(#face)\"/>\n";
        out += SvgCells(5, 1, 1, look.cellOff, look.cellOn);
    } else {
        out += "  <rect x=\"4\" y=\"0\" width=\"24\" height=\"32\" fill=\"" + Hex(MakeRgb(248, 248, 244)) + "\"/>\n";
        out += "  <path d=\"M4.5 31.5V0.5H27.5\" fill=\"none\" stroke=\"" + Hex(MakeRgb(160, 160, 160)) + "\"/>\n";
        out += "  <path d=\"M27.5 0.5V31.5H4.5\" fill=\"none\" stroke=\"" + Hex(MakeRgb(90, 90, 90)) + "\"/>\n";
        out += SvgCells(3, 1, 0.7f, MakeRgb(190, 190, 190), look.cellOn);
    }
    return out + "</svg>\n";
}

void DrawIconAt(int nIcon, int nSize, CCanvas& picture, CCanvas& alpha)
{
    if (nSize <= 32)
        DrawIcon(nIcon, picture, alpha);
    else
        DrawLarge(nIcon, nSize, picture, alpha);
}

bool WritePng(const std::string& path, const CCanvas& picture, const CCanvas& alpha)
{
    const int w = picture.Width(), h = picture.Height();
    std::vector<unsigned char> raw;
    raw.reserve((size_t)h * (w * 4 + 1));
    for (int y = 0; y < h; y++) {
        raw.push_back(0); // no filter
        for (int x = 0; x < w; x++) {
            Rgb p = picture.Get(x, y);
            raw.insert(raw.end(), {ToByte(p.r), ToByte(p.g), ToByte(p.b), ToByte(alpha.Get(x, y).r)});
        }
    }
    uLongf cbPacked = compressBound((uLong)raw.size());
    std::vector<unsigned char> packed(cbPacked);
    if (compress2(packed.data(), &cbPacked, raw.data(), (uLong)raw.size(), 9) != Z_OK)
        return false;
    packed.resize(cbPacked);
    std::vector<unsigned char> head;
    PutBe32(head, (uint32_t)w);
    PutBe32(head, (uint32_t)h);
    head.insert(head.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, deflate, no interlace
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bool bOk = std::fwrite(kSignature, 1, 8, f) == 8 && WriteChunk(f, "IHDR", head) && WriteChunk(f, "IDAT", packed) &&
               WriteChunk(f, "IEND", {});
    return std::fclose(f) == 0 && bOk;
}
