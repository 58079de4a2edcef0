// MS ADPCM: per channel a predictor number, a step (delta) and the block's
// first two samples, then 4-bit codes, high nibble first, channels
// alternating. The predictor pairs come from the format's extra bytes.
#include "platform/acm/AcmCodec.h"
#include "platform/acm/AcmFormat.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const int g_nAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

const int MAX_COEF = 256;

struct MsChannel
{
    int nCoef1, nCoef2;
    int nDelta;
    int nSample1, nSample2; // the last and the one before it
};

inline int ClampSample(int n)
{
    return n < -32768 ? -32768 : (n > 32767 ? 32767 : n);
}

// A file may carry any pairs, so the sum is formed in 64 bits.
inline int Predict(const MsChannel& ch)
{
    return static_cast<int>((static_cast<int64_t>(ch.nSample1) * ch.nCoef1 +
                             static_cast<int64_t>(ch.nSample2) * ch.nCoef2) >> 8);
}

// The step grows by up to three times per code; a damaged block could drive
// it past any integer, so it stops far above what real sound reaches.
const int MAX_DELTA = 1 << 21;

inline void Advance(MsChannel& ch, int nSample, int nCode)
{
    ch.nSample2 = ch.nSample1;
    ch.nSample1 = nSample;
    ch.nDelta = (g_nAdapt[nCode] * ch.nDelta) >> 8;
    ch.nDelta = ch.nDelta < 16 ? 16 : (ch.nDelta > MAX_DELTA ? MAX_DELTA : ch.nDelta);
}

inline int16_t DecodeNibble(MsChannel& ch, int nCode)
{
    int nSigned = (nCode ^ 8) - 8;
    int nSample = ClampSample(Predict(ch) + nSigned * ch.nDelta);
    Advance(ch, nSample, nCode);
    return static_cast<int16_t>(nSample);
}

inline int EncodeSample(MsChannel& ch, int nSample)
{
    int nPredicted = Predict(ch);
    int nError = nSample - nPredicted;
    // (|error| + delta / 2) / delta, by halving steps instead of a division.
    int nLeft = (nError < 0 ? -nError : nError) + ch.nDelta / 2;
    int nQuotient = 0;
    for (int nBit = 8; nBit > 0; nBit >>= 1) {
        int nMask = -(nLeft >= nBit * ch.nDelta);
        nQuotient |= nBit & nMask;
        nLeft -= (nBit * ch.nDelta) & nMask;
    }
    int nSigned = nError < 0 ? -(nQuotient > 8 ? 8 : nQuotient) : (nQuotient > 7 ? 7 : nQuotient);
    int nCode = nSigned & 0x0F;
    Advance(ch, ClampSample(nPredicted + nSigned * ch.nDelta), nCode);
    return nCode;
}

inline int16_t ReadS16(const BYTE* p)
{
    return static_cast<int16_t>(ReadLe16(p));
}

inline void WriteS16(BYTE* p, int nValue)
{
    WriteLe16(p, static_cast<WORD>(static_cast<int16_t>(nValue)));
}

// What a format record says about its blocks.
struct MsLayout
{
    WORD nChannels;
    WORD nBlockAlign;
    DWORD nSamplesPerBlock;
    int nCoefs;
    int nCoef[MAX_COEF][2];
};

class CMsDecoder : public CBlockCodec
{
public:
    explicit CMsDecoder(const MsLayout& layout)
        : CBlockCodec(layout.nBlockAlign, layout.nSamplesPerBlock * 2u * layout.nChannels), m_layout(layout)
    {
    }

protected:
    void ConvertBlocks(const BYTE* pSrc, BYTE* pDst, DWORD nBlocks) override
    {
        for (DWORD b = 0; b < nBlocks; b++) {
            DecodeBlock(pSrc, m_cbSrcBlock);
            std::memcpy(pDst, m_frames, m_cbDstBlock);
            pSrc += m_cbSrcBlock;
            pDst += m_cbDstBlock;
        }
    }

    DWORD ConvertPartial(const BYTE* pSrc, DWORD cbSrc, BYTE* pDst) override
    {
        DWORD cb = DecodeBlock(pSrc, cbSrc) * 2u * m_layout.nChannels;
        std::memcpy(pDst, m_frames, cb);
        return cb;
    }

private:
    // Decodes a block, or as much of a partial one as it holds; returns frames.
    DWORD DecodeBlock(const BYTE* pBlock, DWORD cbBlock)
    {
        WORD nCh = m_layout.nChannels;
        if (cbBlock < 7u * nCh)
            return 0;
        MsChannel channels[2];
        for (WORD c = 0; c < nCh; c++) {
            int nPredictor = pBlock[c] < m_layout.nCoefs ? pBlock[c] : m_layout.nCoefs - 1;
            channels[c].nCoef1 = m_layout.nCoef[nPredictor][0];
            channels[c].nCoef2 = m_layout.nCoef[nPredictor][1];
            channels[c].nDelta = ReadS16(pBlock + nCh + 2 * c);
            channels[c].nSample1 = ReadS16(pBlock + 3 * nCh + 2 * c);
            channels[c].nSample2 = ReadS16(pBlock + 5 * nCh + 2 * c);
            m_frames[c] = static_cast<int16_t>(channels[c].nSample2);
            m_frames[nCh + c] = static_cast<int16_t>(channels[c].nSample1);
        }
        DWORD nCodes = (cbBlock - 7u * nCh) * 2;
        nCodes -= nCodes % nCh;
        const BYTE* pData = pBlock + 7 * nCh;
        int16_t* pOut = m_frames + 2 * nCh;
        if (nCh == 1)
            DecodeMono(channels[0], pData, pOut, nCodes);
        else
            DecodeStereo(channels[0], channels[1], pData, pOut, nCodes);
        return 2 + nCodes / nCh;
    }

    // The channels' state lives in locals so it stays in registers.
    static void DecodeMono(MsChannel& ch, const BYTE* pData, int16_t* pOut, DWORD nCodes)
    {
        MsChannel a = ch;
        for (DWORD i = 0; i < nCodes; i += 2) {
            BYTE b = *pData++;
            pOut[i] = DecodeNibble(a, b >> 4);
            pOut[i + 1] = DecodeNibble(a, b & 0x0F);
        }
        ch = a;
    }

    static void DecodeStereo(MsChannel& left, MsChannel& right, const BYTE* pData, int16_t* pOut, DWORD nCodes)
    {
        MsChannel l = left, r = right;
        for (DWORD i = 0; i < nCodes; i += 2) {
            BYTE b = *pData++;
            pOut[i] = DecodeNibble(l, b >> 4);
            pOut[i + 1] = DecodeNibble(r, b & 0x0F);
        }
        left = l;
        right = r;
    }

    MsLayout m_layout;
    int16_t m_frames[131072];
};

class CMsEncoder : public CBlockCodec
{
public:
    explicit CMsEncoder(const MsLayout& layout)
        : CBlockCodec(layout.nSamplesPerBlock * 2u * layout.nChannels, layout.nBlockAlign), m_layout(layout)
    {
    }

    bool Init() { return EnableStaging(2u * m_layout.nChannels); }

protected:
    void ConvertBlocks(const BYTE* pSrc, BYTE* pDst, DWORD nBlocks) override
    {
        for (DWORD b = 0; b < nBlocks; b++) {
            std::memcpy(m_frames, pSrc, m_cbSrcBlock);
            EncodeBlock(pDst);
            pSrc += m_cbSrcBlock;
            pDst += m_cbDstBlock;
        }
    }

    // The last block is filled out with silence; the fact chunk says where
    // the sound ends.
    DWORD ConvertPartial(const BYTE* pSrc, DWORD cbSrc, BYTE* pDst) override
    {
        DWORD cbFrame = 2u * m_layout.nChannels;
        std::memset(m_frames, 0, m_cbSrcBlock);
        std::memcpy(m_frames, pSrc, cbSrc / cbFrame * cbFrame);
        EncodeBlock(pDst);
        return m_cbDstBlock;
    }

private:
    // The predictor that best follows the start of the block (unquantised),
    // and a first step that suits the error it leaves.
    void ChooseStart(WORD c, MsChannel& ch, int& nPredictor) const
    {
        WORD nCh = m_layout.nChannels;
        DWORD nProbe = m_layout.nSamplesPerBlock < 34 ? m_layout.nSamplesPerBlock : 34;
        long lBest = -1;
        for (int p = 0; p < 7; p++) {
            long lError = 0;
            for (DWORD i = 2; i < nProbe; i++) {
                int nPred = (m_frames[(i - 1) * nCh + c] * m_layout.nCoef[p][0] +
                             m_frames[(i - 2) * nCh + c] * m_layout.nCoef[p][1]) >> 8;
                lError += std::labs(static_cast<long>(m_frames[i * nCh + c]) - nPred);
            }
            if (lBest < 0 || lError < lBest) {
                lBest = lError;
                nPredictor = p;
            }
        }
        ch.nCoef1 = m_layout.nCoef[nPredictor][0];
        ch.nCoef2 = m_layout.nCoef[nPredictor][1];
        long lMean = nProbe > 2 ? lBest / static_cast<long>(nProbe - 2) : 0;
        ch.nDelta = static_cast<int>(lMean / 2 < 16 ? 16 : (lMean / 2 > 32767 ? 32767 : lMean / 2));
        ch.nSample2 = m_frames[c];
        ch.nSample1 = m_frames[nCh + c];
    }

    void EncodeBlock(BYTE* pDst)
    {
        WORD nCh = m_layout.nChannels;
        MsChannel channels[2];
        for (WORD c = 0; c < nCh; c++) {
            int nPredictor = 0;
            ChooseStart(c, channels[c], nPredictor);
            pDst[c] = static_cast<BYTE>(nPredictor);
            WriteS16(pDst + nCh + 2 * c, channels[c].nDelta);
            WriteS16(pDst + 3 * nCh + 2 * c, channels[c].nSample1);
            WriteS16(pDst + 5 * nCh + 2 * c, channels[c].nSample2);
        }
        DWORD nCodes = (m_cbDstBlock - 7u * nCh) * 2;
        // Mono: both nibbles from the one channel; stereo: left then right.
        // The state sits in locals so it stays in registers.
        MsChannel first = channels[0], second = channels[nCh - 1];
        BYTE* pData = pDst + 7 * nCh;
        const int16_t* pIn = m_frames + 2 * nCh;
        if (nCh == 1) {
            for (DWORD i = 0; i < nCodes; i += 2) {
                int nHigh = EncodeSample(first, pIn[i]);
                int nLow = EncodeSample(first, pIn[i + 1]);
                *pData++ = static_cast<BYTE>((nHigh << 4) | nLow);
            }
            return;
        }
        for (DWORD i = 0; i < nCodes; i += 2) {
            int nHigh = EncodeSample(first, pIn[i]);
            int nLow = EncodeSample(second, pIn[i + 1]);
            *pData++ = static_cast<BYTE>((nHigh << 4) | nLow);
        }
    }

    MsLayout m_layout;
    int16_t m_frames[131072];
};

// Reads a format record into a layout; false when it is not a sound MS
// ADPCM format: 4 bits, one or two channels, a block that holds its header,
// the stated samples per block matching the block, and the stated pairs
// present.
bool ReadLayout(const WAVEFORMATEX* pwfx, MsLayout& layout)
{
    WORD nCh = pwfx->nChannels;
    if (pwfx->wFormatTag != WAVE_FORMAT_ADPCM || pwfx->wBitsPerSample != 4 || nCh < 1 || nCh > 2)
        return false;
    if (pwfx->nSamplesPerSec == 0 || pwfx->nBlockAlign <= 7 * nCh)
        return false;
    const BYTE* pExtra = GetFormatExtra(pwfx, 4);
    if (!pExtra)
        return false;
    layout.nChannels = nCh;
    layout.nBlockAlign = pwfx->nBlockAlign;
    layout.nSamplesPerBlock = ReadLe16(pExtra);
    layout.nCoefs = ReadLe16(pExtra + 2);
    if (layout.nSamplesPerBlock != (pwfx->nBlockAlign - 7u * nCh) * 2 / nCh + 2)
        return false;
    if (layout.nCoefs < 7 || layout.nCoefs > MAX_COEF || !GetFormatExtra(pwfx, 4 + 4 * layout.nCoefs))
        return false;
    for (int i = 0; i < layout.nCoefs; i++) {
        layout.nCoef[i][0] = static_cast<int16_t>(ReadLe16(pExtra + 4 + 4 * i));
        layout.nCoef[i][1] = static_cast<int16_t>(ReadLe16(pExtra + 6 + 4 * i));
    }
    return true;
}

} // namespace

CAcmCodec* CreateMsAdpcmCodec(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst)
{
    MsLayout layout;
    if (ReadLayout(pwfxSrc, layout))
        return IsPcm16Partner(pwfxDst, pwfxSrc) ? new (std::nothrow) CMsDecoder(layout) : nullptr;
    if (!ReadLayout(pwfxDst, layout) || !IsPcm16Partner(pwfxSrc, pwfxDst))
        return nullptr;
    CMsEncoder* pEncoder = new (std::nothrow) CMsEncoder(layout);
    if (pEncoder && !pEncoder->Init()) {
        delete pEncoder;
        pEncoder = nullptr;
    }
    return pEncoder;
}
