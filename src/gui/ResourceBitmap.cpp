#include "gui/ResourceBitmap.h"

#include "platform/resources/Resources.h"

#include <cstring>
#include <vector>
#include <wx/image.h>

namespace {

int ColourCount(const BITMAPINFOHEADER* pbi)
{
    return pbi->biBitCount <= 8 ? 1 << pbi->biBitCount : 0;
}

// The bitmap's pixels, bottom-up rows padded to four bytes (top-down when
// the height is negative), as RGB through the colour table.
bool DecodeDIB(const BYTE* pData, DWORD cbData, wxImage& image)
{
    BITMAPINFOHEADER bi;
    if (cbData < sizeof(bi))
        return false;
    std::memcpy(&bi, pData, sizeof(bi));
    const int bits = bi.biBitCount;
    const long w = bi.biWidth, h = bi.biHeight < 0 ? -(long)bi.biHeight : bi.biHeight;
    if (bi.biSize < sizeof(bi) || bi.biCompression != BI_RGB || w <= 0 || h <= 0 || w > 16384 || h > 16384 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return false;
    const int nColors = ColourCount(&bi);
    const size_t stride = (size_t)((w * bits + 31) / 32) * 4;
    const size_t offset = bi.biSize + 4 * (size_t)nColors;
    if (offset + stride * (size_t)h > cbData)
        return false;
    const RGBQUAD* pTable = reinterpret_cast<const RGBQUAD*>(pData + bi.biSize);
    const BYTE* pBits = pData + offset;
    image.Create((int)w, (int)h, false);
    unsigned char* pOut = image.GetData();
    for (long y = 0; y < h; y++) {
        const BYTE* pRow = pBits + stride * (size_t)(bi.biHeight < 0 ? y : h - 1 - y);
        for (long x = 0; x < w; x++, pOut += 3) {
            if (bits > 8) {
                const BYTE* p = pRow + x * (bits / 8);
                pOut[0] = p[2], pOut[1] = p[1], pOut[2] = p[0];
                continue;
            }
            int index = bits == 8 ? pRow[x]
                      : bits == 4 ? (pRow[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F
                                  : (pRow[x / 8] >> (7 - x % 8)) & 1;
            RGBQUAD q;
            std::memcpy(&q, pTable + index, sizeof(q));
            pOut[0] = q.rgbRed, pOut[1] = q.rgbGreen, pOut[2] = q.rgbBlue;
        }
    }
    return true;
}

} // namespace

wxPalette CreateDIBPalette(const BITMAPINFOHEADER* pbi, int* pnColors)
{
    const int n = ColourCount(pbi);
    *pnColors = n;
    if (n == 0)
        return wxPalette();
    std::vector<unsigned char> r(n), g(n), b(n);
    const BYTE* pTable = reinterpret_cast<const BYTE*>(pbi) + sizeof(BITMAPINFOHEADER);
    for (int i = 0; i < n; i++) {
        b[i] = pTable[4 * i];
        g[i] = pTable[4 * i + 1];
        r[i] = pTable[4 * i + 2];
    }
    return wxPalette(n, r.data(), g.data(), b.data());
}

wxBitmap LoadResourceDIB(HINSTANCE hInstance, LPCSTR pszName, wxPalette* pPalette)
{
    HRSRC hRes = FindResource(hInstance, pszName, RT_BITMAP);
    if (!hRes)
        return wxBitmap();
    const BYTE* pData = static_cast<const BYTE*>(LockResource(LoadResource(hInstance, hRes)));
    const DWORD cbData = SizeofResource(hInstance, hRes);
    wxImage image;
    if (!pData || !DecodeDIB(pData, cbData, image))
        return wxBitmap();
    // The header is copied out: resources need not be aligned for it.
    std::vector<BYTE> header(pData, pData + std::min<size_t>(cbData, sizeof(BITMAPINFOHEADER) + 256 * 4));
    const auto* pbi = reinterpret_cast<const BITMAPINFOHEADER*>(header.data());
    int nColors = 0;
    if (header.size() >= sizeof(BITMAPINFOHEADER) + 4 * (size_t)ColourCount(pbi))
        *pPalette = CreateDIBPalette(pbi, &nColors);
    return wxBitmap(image);
}

wxBitmap LoadResourceBitmap(HINSTANCE hInstance, LPCSTR pszName)
{
    wxPalette palette;
    return LoadResourceDIB(hInstance, pszName, &palette);
}
