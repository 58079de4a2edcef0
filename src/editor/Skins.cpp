#include "editor/Skins.h"

#include "app/DrumEditorApp.h"
#include "app/MainFrame.h"
#include "resources/Resources.h"

#include <cstring>
#include <string>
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

// The member and its picture at 2 as a bundle.
void Load2x(wxBitmap& member, const std::string& strName)
{
    CDrumEditorApp::SkinPicture& picture = GetApp()->m_skinPictures[&member];
    picture = CDrumEditorApp::SkinPicture();
    const wxBitmap bmp2x = LoadResourceBitmap(GetModuleInstance(), (strName + "2X").c_str());
    if (!member.IsOk() || !bmp2x.IsOk() || bmp2x.GetSize() != 2 * member.GetSize())
        return;
    picture.bundle = wxBitmapBundle::FromBitmaps(member, bmp2x);
    picture.bmpAt2 = picture.bundle.GetBitmap(2 * member.GetSize());
    picture.bmpAt2.SetScaleFactor(2);
}

// Replaces a member's bitmap in place, so every pointer to it sees the new one.
void Replace(wxBitmap& member, const char* pszBase, const char* pszSuffix)
{
    member = wxBitmap();
    member = LoadResourceBitmap(GetModuleInstance(), (std::string(pszBase) + pszSuffix).c_str());
    Load2x(member, std::string(pszBase) + pszSuffix);
}

} // namespace

const char* SchemeSuffix(int nScheme)
{
    switch (nScheme) {
    case SCHEME_CLASSIC: return "CL";
    case SCHEME_TOY: return "PA";
    case SCHEME_DISCO: return "PI";
    default: return "DE";
    }
}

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

void CDrumEditorApp::LoadColorScheme(int nScheme)
{
    const char* pszSuffix = SchemeSuffix(nScheme);
    // The old objects go before the new ones are attached.
    m_bmpBack = wxBitmap();
    m_palette = wxPalette();
    m_bmpBack = LoadResourceDIB(GetModuleInstance(), (std::string("BACK") + pszSuffix).c_str(), &m_palette);
    Load2x(m_bmpBack, std::string("BACK") + pszSuffix);
    if (m_pMainFrame)
        m_pMainFrame->SetPalette(&m_palette);
    Replace(m_bmpPlayOff, "PLN", pszSuffix);
    Replace(m_bmpPlayOn, "PLD", pszSuffix);
    Replace(m_bmpProgressFull, "PROF", pszSuffix);
    Replace(m_bmpProgressEmpty, "PROE", pszSuffix);
    Replace(m_bmpKnob, "KNOB", pszSuffix);
    Replace(m_bmpCellOff, "BUTN", pszSuffix);
    Replace(m_bmpCellOn, "BUTD", pszSuffix);
    Replace(m_bmpSlider, "SLIDER", pszSuffix);
    // The pointer belongs to no scheme; it comes with the first one.
    if (!m_bmpTempoPointer.IsOk()) {
        m_bmpTempoPointer = LoadResourceBitmap(GetModuleInstance(), "POS");
        Load2x(m_bmpTempoPointer, "POS");
    }
}

const wxBitmap& SkinAtScale(const wxBitmap& bmp, int nScale)
{
    if (nScale < 2 || !wxTheApp)
        return bmp;
    const auto& table = GetApp()->m_skinPictures;
    auto it = table.find(&bmp);
    return it != table.end() && it->second.bmpAt2.IsOk() ? it->second.bmpAt2 : bmp;
}

int PixelScaleOf(const wxWindow* pWindow)
{
    return pWindow && pWindow->GetContentScaleFactor() >= 1.5 ? 2 : 1;
}
