#include "Dib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, unsigned v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}

void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((v >> (8 * i)) & 0xFF);
}

// The 40-byte header of a device-independent bitmap.
void PutInfoHeader(Bytes& b, int w, int h, int bits, uint32_t cbImage, uint32_t colours)
{
    Put32(b, 40);
    Put32(b, (uint32_t)w);
    Put32(b, (uint32_t)h);
    Put16(b, 1);
    Put16(b, (unsigned)bits);
    Put32(b, 0); // uncompressed
    Put32(b, cbImage);
    Put32(b, 2835); // 72 dpi
    Put32(b, 2835);
    Put32(b, colours);
    Put32(b, 0);
}

void PutColour(Bytes& b, PaletteEntry c)
{
    b.push_back(c.b);
    b.push_back(c.g);
    b.push_back(c.r);
    b.push_back(0);
}

int RowBytes(int w, int bits)
{
    return ((w * bits + 31) / 32) * 4;
}

bool WriteFile(const std::string& path, const Bytes& b)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

uint8_t ToByte(float v)
{
    return (uint8_t)std::clamp(int(v * 255.0f + 0.5f), 0, 255);
}

uint32_t Pack(Rgb c)
{
    return (uint32_t)ToByte(c.r) << 16 | (uint32_t)ToByte(c.g) << 8 | ToByte(c.b);
}

struct Box
{
    std::vector<std::pair<uint32_t, uint32_t>> colours; // packed colour, count
};

int Channel(uint32_t c, int k)
{
    return (c >> (16 - 8 * k)) & 0xFF;
}

// The channel with the widest spread, and that spread weighted by the count.
std::pair<int, double> Widest(const Box& box)
{
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    double n = 0;
    for (auto& [c, count] : box.colours) {
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], Channel(c, k));
            hi[k] = std::max(hi[k], Channel(c, k));
        }
        n += count;
    }
    int best = 0;
    for (int k = 1; k < 3; k++)
        if (hi[k] - lo[k] > hi[best] - lo[best])
            best = k;
    return {best, (hi[best] - lo[best]) * std::sqrt(n)};
}

void Split(Box& box, Box& other)
{
    int k = Widest(box).first;
    std::sort(box.colours.begin(), box.colours.end(), [k](auto& a, auto& b) {
        return Channel(a.first, k) != Channel(b.first, k) ? Channel(a.first, k) < Channel(b.first, k)
                                                          : a.first < b.first;
    });
    uint64_t total = 0, half = 0;
    for (auto& e : box.colours)
        total += e.second;
    size_t at = 0;
    while (at + 1 < box.colours.size() && (half += box.colours[at].second) < total / 2)
        at++;
    at = std::max<size_t>(at, 1);
    other.colours.assign(box.colours.begin() + (long)at, box.colours.end());
    box.colours.resize(at);
}

PaletteEntry Mean(const Box& box)
{
    double s[3] = {0, 0, 0}, n = 0;
    for (auto& [c, count] : box.colours) {
        for (int k = 0; k < 3; k++)
            s[k] += Channel(c, k) * (double)count;
        n += count;
    }
    auto at = [&](int k) { return (uint8_t)std::clamp(int(s[k] / n + 0.5), 0, 255); };
    return {at(0), at(1), at(2)};
}

} // namespace

Palette BuildPalette(const std::vector<const CCanvas*>& pictures)
{
    std::map<uint32_t, uint32_t> histogram;
    for (const CCanvas* p : pictures)
        for (int y = 0; y < p->Height(); y++)
            for (int x = 0; x < p->Width(); x++)
                histogram[Pack(p->Get(x, y))]++;
    Palette palette = {{0, 0, 0}, {255, 255, 255}, {0, 255, 0}};
    std::vector<Box> boxes(1);
    boxes[0].colours.assign(histogram.begin(), histogram.end());
    while (boxes.size() < 256 - palette.size()) {
        size_t pick = boxes.size();
        double widest = 0;
        for (size_t i = 0; i < boxes.size(); i++) {
            double w = boxes[i].colours.size() > 1 ? Widest(boxes[i]).second : 0;
            if (w > widest) {
                widest = w;
                pick = i;
            }
        }
        if (pick == boxes.size())
            break;
        Box other;
        Split(boxes[pick], other);
        boxes.push_back(std::move(other));
    }
    for (const Box& box : boxes)
        if (!box.colours.empty())
            palette.push_back(Mean(box));
    while (palette.size() < 256)
        palette.push_back({0, 0, 0});
    return palette;
}

bool WriteDib8(const std::string& path, const CCanvas& picture, const Palette& palette)
{
    const int w = picture.Width(), h = picture.Height(), stride = RowBytes(w, 8);
    Bytes b;
    PutInfoHeader(b, w, h, 8, (uint32_t)(stride * h), 256);
    for (const PaletteEntry& c : palette)
        PutColour(b, c);
    std::unordered_map<uint32_t, uint8_t> nearest;
    for (int y = h - 1; y >= 0; y--) {
        for (int x = 0; x < w; x++) {
            uint32_t c = Pack(picture.Get(x, y));
            auto it = nearest.find(c);
            if (it == nearest.end()) {
                int best = 0;
                long bestDist = -1;
                for (int i = 0; i < (int)palette.size(); i++) {
                    long dr = Channel(c, 0) - palette[i].r, dg = Channel(c, 1) - palette[i].g,
                         db = Channel(c, 2) - palette[i].b;
                    long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                    if (bestDist < 0 || d < bestDist) {
                        bestDist = d;
                        best = i;
                    }
                }
                it = nearest.emplace(c, (uint8_t)best).first;
            }
            b.push_back(it->second);
        }
        for (int pad = w; pad < stride; pad++)
            b.push_back(0);
    }
    return WriteFile(path, b);
}

bool WriteDib24(const std::string& path, const CCanvas& picture)
{
    const int w = picture.PixelWidth(), h = picture.PixelHeight(), stride = RowBytes(w, 24);
    Bytes b;
    PutInfoHeader(b, w, h, 24, (uint32_t)(stride * h), 0);
    for (int y = h - 1; y >= 0; y--) {
        for (int x = 0; x < w; x++) {
            uint32_t c = Pack(picture.Pixel(x, y));
            b.push_back((uint8_t)Channel(c, 2));
            b.push_back((uint8_t)Channel(c, 1));
            b.push_back((uint8_t)Channel(c, 0));
        }
        for (int pad = w * 3; pad < stride; pad++)
            b.push_back(0);
    }
    return WriteFile(path, b);
}

bool WriteDib1(const std::string& path, int w, int h, const std::function<bool(int, int)>& bit, PaletteEntry off,
               PaletteEntry on)
{
    const int stride = RowBytes(w, 1);
    Bytes b;
    PutInfoHeader(b, w, h, 1, (uint32_t)(stride * h), 2);
    PutColour(b, off);
    PutColour(b, on);
    for (int y = h - 1; y >= 0; y--) {
        Bytes row((size_t)stride, 0);
        for (int x = 0; x < w; x++)
            if (bit(x, y))
                row[(size_t)x / 8] |= (uint8_t)(0x80 >> (x % 8));
        b.insert(b.end(), row.begin(), row.end());
    }
    return WriteFile(path, b);
}

bool WriteCursor(const std::string& path, const std::function<int(int, int)>& pixel, int xHot, int yHot)
{
    // pixel: 0 transparent, 1 black, 2 white. A 1-bit colour image and an AND
    // mask, stacked, as cursors are stored.
    const int w = 32, h = 32, stride = RowBytes(w, 1);
    Bytes image;
    PutInfoHeader(image, w, 2 * h, 1, (uint32_t)(2 * stride * h), 2);
    PutColour(image, {0, 0, 0});
    PutColour(image, {255, 255, 255});
    for (int y = h - 1; y >= 0; y--) {
        Bytes row((size_t)stride, 0);
        for (int x = 0; x < w; x++)
            if (pixel(x, y) == 2)
                row[(size_t)x / 8] |= (uint8_t)(0x80 >> (x % 8));
        image.insert(image.end(), row.begin(), row.end());
    }
    for (int y = h - 1; y >= 0; y--) {
        Bytes row((size_t)stride, 0);
        for (int x = 0; x < w; x++)
            if (pixel(x, y) == 0)
                row[(size_t)x / 8] |= (uint8_t)(0x80 >> (x % 8));
        image.insert(image.end(), row.begin(), row.end());
    }
    Bytes b;
    Put16(b, 0);
    Put16(b, 2); // cursor
    Put16(b, 1);
    b.push_back(w);
    b.push_back(h);
    b.push_back(2);
    b.push_back(0);
    Put16(b, (unsigned)xHot);
    Put16(b, (unsigned)yHot);
    Put32(b, (uint32_t)image.size());
    Put32(b, 22);
    b.insert(b.end(), image.begin(), image.end());
    return WriteFile(path, b);
}

bool WriteIcon(const std::string& path, const std::vector<const CCanvas*>& pictures,
               const std::vector<const CCanvas*>& alphas)
{
    std::vector<Bytes> images;
    for (size_t k = 0; k < pictures.size(); k++) {
        const CCanvas& p = *pictures[k];
        const CCanvas& a = *alphas[k];
        const int w = p.Width(), h = p.Height(), maskStride = RowBytes(w, 1);
        Bytes image;
        PutInfoHeader(image, w, 2 * h, 32, (uint32_t)(w * h * 4 + maskStride * h), 0);
        for (int y = h - 1; y >= 0; y--)
            for (int x = 0; x < w; x++) {
                Rgb c = p.Get(x, y);
                image.push_back(ToByte(c.b));
                image.push_back(ToByte(c.g));
                image.push_back(ToByte(c.r));
                image.push_back(ToByte(a.Get(x, y).r));
            }
        for (int y = h - 1; y >= 0; y--) {
            Bytes row((size_t)maskStride, 0);
            for (int x = 0; x < w; x++)
                if (a.Get(x, y).r < 0.5f)
                    row[(size_t)x / 8] |= (uint8_t)(0x80 >> (x % 8));
            image.insert(image.end(), row.begin(), row.end());
        }
        images.push_back(std::move(image));
    }
    Bytes b;
    Put16(b, 0);
    Put16(b, 1); // icon
    Put16(b, (unsigned)images.size());
    uint32_t offset = 6 + 16 * (uint32_t)images.size();
    for (size_t k = 0; k < images.size(); k++) {
        b.push_back((uint8_t)pictures[k]->Width());
        b.push_back((uint8_t)pictures[k]->Height());
        b.push_back(0);
        b.push_back(0);
        Put16(b, 1);
        Put16(b, 32);
        Put32(b, (uint32_t)images[k].size());
        Put32(b, offset);
        offset += (uint32_t)images[k].size();
    }
    for (const Bytes& image : images)
        b.insert(b.end(), image.begin(), image.end());
    return WriteFile(path, b);
}
