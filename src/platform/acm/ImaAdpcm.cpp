// IMA ADPCM in the WAV block layout: per channel a 4-byte header (first
// sample, step index, zero), then 4-byte groups of eight 4-bit codes per
// channel in turn, low nibble first.
#include "platform/acm/AcmCodec.h"
#include "platform/acm/AcmFormat.h"

#include <cstring>
#include <new>

namespace {

constexpr int16_t g_nImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};

constexpr int g_nImaIndexShift[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// The predictor and step index of one channel.
struct ImaChannel
{
    int nPredictor;
    int nIndex;
};

constexpr int ClampSample(int n)
{
    return n < -32768 ? -32768 : (n > 32767 ? 32767 : n);
}

constexpr int ClampIndex(int n)
{
    return n < 0 ? 0 : (n > 88 ? 88 : n);
}

// The signed step change and the next step index for every index and code,
// made once by the compiler from the standard rule: no branch on the data
// is left in the loops.
struct ImaTables
{
    int32_t nDelta[89][16];
    uint8_t nNext[89][16];

    constexpr ImaTables() : nDelta(), nNext()
    {
        for (int i = 0; i < 89; i++)
            for (int c = 0; c < 16; c++) {
                int nStep = g_nImaSteps[i];
                int nDiff = nStep >> 3;
                if (c & 4)
                    nDiff += nStep;
                if (c & 2)
                    nDiff += nStep >> 1;
                if (c & 1)
                    nDiff += nStep >> 2;
                nDelta[i][c] = (c & 8) ? -nDiff : nDiff;
                nNext[i][c] = static_cast<uint8_t>(ClampIndex(i + g_nImaIndexShift[c]));
            }
    }
};

constexpr ImaTables g_ima;

inline int16_t DecodeNibble(ImaChannel& ch, int nCode)
{
    ch.nPredictor = ClampSample(ch.nPredictor + g_ima.nDelta[ch.nIndex][nCode]);
    ch.nIndex = g_ima.nNext[ch.nIndex][nCode];
    return static_cast<int16_t>(ch.nPredictor);
}

// The code whose decoding lands nearest the sample, by successive
// approximation (with masks rather than branches), and the state moved
// exactly as the decoder will move it.
inline int EncodeSample(ImaChannel& ch, int nSample)
{
    int nStep = g_nImaSteps[ch.nIndex];
    int nDiff = nSample - ch.nPredictor;
    int nCode = nDiff < 0 ? 8 : 0;
    nDiff = nDiff < 0 ? -nDiff : nDiff;
    int nMask = -(nDiff >= nStep);
    nCode |= 4 & nMask;
    nDiff -= nStep & nMask;
    nStep >>= 1;
    nMask = -(nDiff >= nStep);
    nCode |= 2 & nMask;
    nDiff -= nStep & nMask;
    nStep >>= 1;
    nCode |= 1 & -(nDiff >= nStep);
    DecodeNibble(ch, nCode);
    return nCode;
}

inline int16_t ReadS16(const BYTE* p)
{
    return static_cast<int16_t>(ReadLe16(p));
}

inline void WriteS16(BYTE* p, int16_t s)
{
    WriteLe16(p, static_cast<WORD>(s));
}

// Decodes one block, or the whole groups of a partial one; returns frames.
DWORD DecodeBlock(const BYTE* pBlock, DWORD cbBlock, WORD nChannels, int16_t* pOut)
{
    if (cbBlock < 4u * nChannels)
        return 0;
    ImaChannel channels[2] = {};
    for (WORD c = 0; c < nChannels; c++) {
        channels[c].nPredictor = ReadS16(pBlock + 4 * c);
        channels[c].nIndex = ClampIndex(pBlock[4 * c + 2]);
        pOut[c] = static_cast<int16_t>(channels[c].nPredictor);
    }
    DWORD nGroups = (cbBlock - 4u * nChannels) / (4u * nChannels);
    const BYTE* pData = pBlock + 4 * nChannels;
    int16_t* pFrames = pOut + nChannels; // frames after the header sample
    // The state sits in locals so it stays in registers; stereo decodes
    // both channels side by side, as their chains do not depend on each other.
    if (nChannels == 1) {
        ImaChannel ch = channels[0];
        for (DWORD g = 0; g < nGroups; g++, pData += 4, pFrames += 8)
            for (int i = 0; i < 4; i++) {
                pFrames[2 * i] = DecodeNibble(ch, pData[i] & 0x0F);
                pFrames[2 * i + 1] = DecodeNibble(ch, pData[i] >> 4);
            }
    } else {
        ImaChannel left = channels[0], right = channels[1];
        for (DWORD g = 0; g < nGroups; g++, pData += 8, pFrames += 16)
            for (int i = 0; i < 4; i++) {
                pFrames[4 * i] = DecodeNibble(left, pData[i] & 0x0F);
                pFrames[4 * i + 1] = DecodeNibble(right, pData[4 + i] & 0x0F);
                pFrames[4 * i + 2] = DecodeNibble(left, pData[i] >> 4);
                pFrames[4 * i + 3] = DecodeNibble(right, pData[4 + i] >> 4);
            }
    }
    return 1 + nGroups * 8;
}

class CImaDecoder : public CBlockCodec
{
public:
    CImaDecoder(WORD nBlockAlign, WORD nChannels, DWORD nSamplesPerBlock)
        : CBlockCodec(nBlockAlign, nSamplesPerBlock * 2u * nChannels), m_nChannels(nChannels)
    {
    }

protected:
    void ConvertBlocks(const BYTE* pSrc, BYTE* pDst, DWORD nBlocks) override
    {
        for (DWORD b = 0; b < nBlocks; b++) {
            // The output is 16-bit aligned only by luck of the caller's
            // buffer, so decode through memcpy-safe stores.
            DecodeBlock(pSrc, m_cbSrcBlock, m_nChannels, m_frames);
            std::memcpy(pDst, m_frames, m_cbDstBlock);
            pSrc += m_cbSrcBlock;
            pDst += m_cbDstBlock;
        }
    }

    DWORD ConvertPartial(const BYTE* pSrc, DWORD cbSrc, BYTE* pDst) override
    {
        DWORD nFrames = DecodeBlock(pSrc, cbSrc, m_nChannels, m_frames);
        std::memcpy(pDst, m_frames, nFrames * 2u * m_nChannels);
        return nFrames * 2u * m_nChannels;
    }

private:
    WORD m_nChannels;
    int16_t m_frames[2 * 65536];
};

class CImaEncoder : public CBlockCodec
{
public:
    CImaEncoder(WORD nBlockAlign, WORD nChannels, DWORD nSamplesPerBlock)
        : CBlockCodec(nSamplesPerBlock * 2u * nChannels, nBlockAlign), m_nChannels(nChannels)
    {
        ResetState();
    }

    bool Init() { return EnableStaging(2u * m_nChannels); }

    void ResetState() override
    {
        for (ImaChannel& ch : m_channels)
            ch = ImaChannel{0, 0};
    }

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

    // The last block is filled out with silence; the fact chunk tells
    // readers where the sound ends.
    DWORD ConvertPartial(const BYTE* pSrc, DWORD cbSrc, BYTE* pDst) override
    {
        std::memset(m_frames, 0, m_cbSrcBlock);
        std::memcpy(m_frames, pSrc, cbSrc / (2u * m_nChannels) * 2u * m_nChannels);
        EncodeBlock(pDst);
        return m_cbDstBlock;
    }

private:
    // The step index carries over from block to block; the predictor starts
    // at each block's first sample.
    void EncodeBlock(BYTE* pDst)
    {
        for (WORD c = 0; c < m_nChannels; c++) {
            m_channels[c].nPredictor = m_frames[c];
            WriteS16(pDst + 4 * c, m_frames[c]);
            pDst[4 * c + 2] = static_cast<BYTE>(m_channels[c].nIndex);
            pDst[4 * c + 3] = 0;
        }
        DWORD nGroups = (m_cbDstBlock - 4u * m_nChannels) / (4u * m_nChannels);
        BYTE* pData = pDst + 4 * m_nChannels;
        const int16_t* pFrames = m_frames + m_nChannels;
        // As in decoding: state in locals, stereo channels side by side.
        if (m_nChannels == 1) {
            ImaChannel ch = m_channels[0];
            for (DWORD g = 0; g < nGroups; g++, pData += 4, pFrames += 8)
                for (int i = 0; i < 4; i++) {
                    int nLow = EncodeSample(ch, pFrames[2 * i]);
                    pData[i] = static_cast<BYTE>(nLow | (EncodeSample(ch, pFrames[2 * i + 1]) << 4));
                }
            m_channels[0] = ch;
            return;
        }
        ImaChannel left = m_channels[0], right = m_channels[1];
        for (DWORD g = 0; g < nGroups; g++, pData += 8, pFrames += 16)
            for (int i = 0; i < 4; i++) {
                int nLeftLow = EncodeSample(left, pFrames[4 * i]);
                int nRightLow = EncodeSample(right, pFrames[4 * i + 1]);
                int nLeftHigh = EncodeSample(left, pFrames[4 * i + 2]);
                int nRightHigh = EncodeSample(right, pFrames[4 * i + 3]);
                pData[i] = static_cast<BYTE>(nLeftLow | (nLeftHigh << 4));
                pData[4 + i] = static_cast<BYTE>(nRightLow | (nRightHigh << 4));
            }
        m_channels[0] = left;
        m_channels[1] = right;
    }

    WORD m_nChannels;
    ImaChannel m_channels[2];
    int16_t m_frames[2 * 65536];
};

// Samples per block of a sound IMA format, or 0 when the record does not
// describe one: 4 bits, one or two channels, a block of whole groups whose
// sample count matches the one stated (when stated).
DWORD ImaSamplesPerBlock(const WAVEFORMATEX* pwfx)
{
    WORD nCh = pwfx->nChannels;
    if (pwfx->wFormatTag != WAVE_FORMAT_IMA_ADPCM || pwfx->wBitsPerSample != 4 || nCh < 1 || nCh > 2)
        return 0;
    if (pwfx->nSamplesPerSec == 0 || pwfx->nBlockAlign <= 4 * nCh || pwfx->nBlockAlign % (4 * nCh) != 0)
        return 0;
    DWORD nSamples = (pwfx->nBlockAlign - 4u * nCh) * 8 / (4u * nCh) + 1;
    const BYTE* pExtra = GetFormatExtra(pwfx, 2);
    if (pExtra && ReadLe16(pExtra) != nSamples)
        return 0;
    return nSamples;
}

} // namespace

CAcmCodec* CreateImaAdpcmCodec(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst)
{
    if (DWORD nSamples = ImaSamplesPerBlock(pwfxSrc)) {
        if (!IsPcm16Partner(pwfxDst, pwfxSrc))
            return nullptr;
        return new (std::nothrow) CImaDecoder(pwfxSrc->nBlockAlign, pwfxSrc->nChannels, nSamples);
    }
    if (DWORD nSamples = ImaSamplesPerBlock(pwfxDst)) {
        if (!IsPcm16Partner(pwfxSrc, pwfxDst))
            return nullptr;
        CImaEncoder* pEncoder = new (std::nothrow) CImaEncoder(pwfxDst->nBlockAlign, pwfxDst->nChannels, nSamples);
        if (pEncoder && !pEncoder->Init()) {
            delete pEncoder;
            pEncoder = nullptr;
        }
        return pEncoder;
    }
    return nullptr;
}
