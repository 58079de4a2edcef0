// A-law and mu-law (G.711) to and from 16-bit PCM, by table both ways.
#include "platform/acm/AcmCodec.h"
#include "platform/acm/AcmFormat.h"

#include <cstring>
#include <new>

namespace {

constexpr int16_t MulawToLinear(BYTE u)
{
    u = static_cast<BYTE>(~u);
    int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return static_cast<int16_t>((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

constexpr int16_t AlawToLinear(BYTE a)
{
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    int nSeg = (a & 0x70) >> 4;
    if (nSeg == 0)
        t += 8;
    else
        t = (t + 0x108) << (nSeg - 1);
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

// The segment whose end is at or above the value; 8 when none is.
constexpr int Segment(int nValue, const int* pEnds)
{
    for (int i = 0; i < 8; i++)
        if (nValue <= pEnds[i])
            return i;
    return 8;
}

// The classic encoders work on 14 (mu-law) or 13 (A-law) bits.
constexpr BYTE LinearToMulaw(int nTop14)
{
    constexpr int s_ends[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    int nMask = 0xFF;
    if (nTop14 < 0) {
        nTop14 = -nTop14;
        nMask = 0x7F;
    }
    if (nTop14 > 8159)
        nTop14 = 8159;
    nTop14 += 0x84 >> 2;
    int nSeg = Segment(nTop14, s_ends);
    if (nSeg >= 8)
        return static_cast<BYTE>(0x7F ^ nMask);
    return static_cast<BYTE>(((nSeg << 4) | ((nTop14 >> (nSeg + 1)) & 0x0F)) ^ nMask);
}

constexpr BYTE LinearToAlaw(int nTop13)
{
    constexpr int s_ends[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int nMask = 0xD5;
    if (nTop13 < 0) {
        nMask = 0x55;
        nTop13 = -nTop13 - 1;
    }
    int nSeg = Segment(nTop13, s_ends);
    if (nSeg >= 8)
        return static_cast<BYTE>(0x7F ^ nMask);
    int nValue = nSeg << 4;
    nValue |= (nSeg < 2 ? (nTop13 >> 1) : (nTop13 >> nSeg)) & 0x0F;
    return static_cast<BYTE>(nValue ^ nMask);
}

// The sample cut to its top bits, rounded rather than truncated: half a
// step less error than the classic shift, and what sox writes.
constexpr int RoundedTop(int nSample, int nShift)
{
    int nTop = (nSample + (1 << (nShift - 1))) >> nShift;
    int nMax = (32767 >> nShift);
    return nTop > nMax ? nMax : nTop;
}

struct G711Tables
{
    int16_t alawDecode[256];
    int16_t mulawDecode[256];
    BYTE alawEncode[65536]; // by sample + 32768
    BYTE mulawEncode[65536];

    constexpr G711Tables() : alawDecode(), mulawDecode(), alawEncode(), mulawEncode()
    {
        for (int i = 0; i < 256; i++) {
            alawDecode[i] = AlawToLinear(static_cast<BYTE>(i));
            mulawDecode[i] = MulawToLinear(static_cast<BYTE>(i));
        }
        for (int i = 0; i < 65536; i++) {
            alawEncode[i] = LinearToAlaw(RoundedTop(i - 32768, 3));
            mulawEncode[i] = LinearToMulaw(RoundedTop(i - 32768, 2));
        }
    }
};

// Built by the compiler: nothing to compute when a stream opens.
constexpr G711Tables g_tables;

class CG711Decoder : public CBlockCodec
{
public:
    CG711Decoder(const int16_t* pTable, WORD nChannels) : CBlockCodec(nChannels, 2u * nChannels), m_pTable(pTable) {}

protected:
    void ConvertBlocks(const BYTE* pSrc, BYTE* pDst, DWORD nBlocks) override
    {
        size_t n = static_cast<size_t>(nBlocks) * m_cbSrcBlock;
        for (size_t i = 0; i < n; i++)
            std::memcpy(pDst + 2 * i, &m_pTable[pSrc[i]], 2);
    }

private:
    const int16_t* m_pTable;
};

class CG711Encoder : public CBlockCodec
{
public:
    CG711Encoder(const BYTE* pTable, WORD nChannels) : CBlockCodec(2u * nChannels, nChannels), m_pTable(pTable) {}

protected:
    void ConvertBlocks(const BYTE* pSrc, BYTE* pDst, DWORD nBlocks) override
    {
        size_t n = static_cast<size_t>(nBlocks) * m_cbDstBlock;
        for (size_t i = 0; i < n; i++) {
            int16_t s;
            std::memcpy(&s, pSrc + 2 * i, 2);
            pDst[i] = m_pTable[s + 32768];
        }
    }

private:
    const BYTE* m_pTable;
};

bool IsG711(const WAVEFORMATEX* pwfx)
{
    return (pwfx->wFormatTag == WAVE_FORMAT_ALAW || pwfx->wFormatTag == WAVE_FORMAT_MULAW) &&
           pwfx->wBitsPerSample == 8 && pwfx->nChannels > 0 && pwfx->nBlockAlign == pwfx->nChannels;
}

} // namespace

CAcmCodec* CreateG711Codec(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst)
{
    const G711Tables& tables = g_tables;
    if (IsG711(pwfxSrc) && IsPcm16Partner(pwfxDst, pwfxSrc)) {
        bool bAlaw = pwfxSrc->wFormatTag == WAVE_FORMAT_ALAW;
        return new (std::nothrow) CG711Decoder(bAlaw ? tables.alawDecode : tables.mulawDecode, pwfxSrc->nChannels);
    }
    if (IsG711(pwfxDst) && IsPcm16Partner(pwfxSrc, pwfxDst)) {
        if (pwfxDst->wFormatTag == WAVE_FORMAT_ALAW)
            return new (std::nothrow) CG711Encoder(tables.alawEncode, pwfxDst->nChannels);
        return new (std::nothrow) CG711Encoder(tables.mulawEncode, pwfxDst->nChannels);
    }
    return nullptr;
}
