// Sample layout conversions and the channel mix.
#include "platform/acm/PcmSamples.h"

#include <cmath>
#include <cstring>

// Clips, then rounds half away from zero: branch-free, so the loops vectorise.
// A float file may hold NaN; it becomes silence.
template <typename T> static inline T ClampRound(float v, float fLow, float fHigh)
{
    v = v != v ? 0.0f : v;
    v = v < fLow ? fLow : (v > fHigh ? fHigh : v);
    return static_cast<T>(static_cast<int32_t>(v + std::copysign(0.5f, v)));
}

static inline int32_t ReadS24(const BYTE* p)
{
    return static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (static_cast<uint32_t>(p[2]) << 24)) >> 8;
}

void DecodePcmToFloat(PcmKind kind, const BYTE* pSrc, float* pOut, size_t nSamples)
{
    switch (kind) {
    case PCMKIND_U8:
        for (size_t i = 0; i < nSamples; i++)
            pOut[i] = (static_cast<int>(pSrc[i]) - 128) * (1.0f / 128);
        break;
    case PCMKIND_S16:
        for (size_t i = 0; i < nSamples; i++) {
            int16_t s;
            std::memcpy(&s, pSrc + 2 * i, 2);
            pOut[i] = s * (1.0f / 32768);
        }
        break;
    case PCMKIND_S24:
        for (size_t i = 0; i < nSamples; i++)
            pOut[i] = ReadS24(pSrc + 3 * i) * (1.0f / 8388608);
        break;
    case PCMKIND_S32:
        for (size_t i = 0; i < nSamples; i++) {
            int32_t s;
            std::memcpy(&s, pSrc + 4 * i, 4);
            pOut[i] = static_cast<float>(s * (1.0 / 2147483648.0));
        }
        break;
    case PCMKIND_F32:
        // A damaged float file may hold NaN or infinities, which a filter
        // would smear over its neighbours: silence and full scale instead.
        for (size_t i = 0; i < nSamples; i++) {
            float v;
            std::memcpy(&v, pSrc + 4 * i, 4);
            v = v != v ? 0.0f : v;
            pOut[i] = v > 1e30f ? 1.0f : (v < -1e30f ? -1.0f : v);
        }
        break;
    case PCMKIND_NONE:
        break;
    }
}

void EncodeFloatToPcm(PcmKind kind, const float* pIn, BYTE* pDst, size_t nSamples)
{
    switch (kind) {
    case PCMKIND_U8:
        for (size_t i = 0; i < nSamples; i++)
            pDst[i] = static_cast<BYTE>(ClampRound<int>(pIn[i] * 128 + 128, 0, 255));
        break;
    case PCMKIND_S16:
        for (size_t i = 0; i < nSamples; i++) {
            int16_t s = ClampRound<int16_t>(pIn[i] * 32768, -32768, 32767);
            std::memcpy(pDst + 2 * i, &s, 2);
        }
        break;
    case PCMKIND_S24:
        for (size_t i = 0; i < nSamples; i++) {
            int32_t s = ClampRound<int32_t>(pIn[i] * 8388608, -8388608, 8388607);
            pDst[3 * i] = static_cast<BYTE>(s);
            pDst[3 * i + 1] = static_cast<BYTE>(s >> 8);
            pDst[3 * i + 2] = static_cast<BYTE>(s >> 16);
        }
        break;
    case PCMKIND_S32:
        for (size_t i = 0; i < nSamples; i++) {
            // Float cannot hold 2^31 - 1, so the clip is done in double.
            double v = pIn[i] != pIn[i] ? 0.0 : pIn[i] * 2147483648.0;
            v = v < -2147483648.0 ? -2147483648.0 : (v > 2147483647.0 ? 2147483647.0 : v);
            int32_t s = static_cast<int32_t>(std::lrint(v));
            std::memcpy(pDst + 4 * i, &s, 4);
        }
        break;
    case PCMKIND_F32:
        std::memcpy(pDst, pIn, nSamples * sizeof(float));
        break;
    case PCMKIND_NONE:
        break;
    }
}

// Left and right weight of each channel of the WAVE default layout for its
// count: FL FR FC LFE BL BR SL SR. The low-frequency channel is left out, as
// in the usual stereo fold-down; centre and surrounds go in at -3 dB.
static void DefaultStereoWeights(WORD nSrc, float* pLeft, float* pRight)
{
    static const float k = 0.70710678f;
    static const float s_left[8] = {1, 0, k, 0, k, 0, k, 0};
    static const float s_right[8] = {0, 1, k, 0, 0, k, 0, k};
    // Four channels are FL FR BL BR, not FL FR FC LFE.
    static const float s_quadLeft[4] = {1, 0, k, 0};
    static const float s_quadRight[4] = {0, 1, 0, k};
    for (WORD c = 0; c < nSrc; c++) {
        if (nSrc == 4) {
            pLeft[c] = s_quadLeft[c];
            pRight[c] = s_quadRight[c];
        } else if (nSrc <= 8) {
            pLeft[c] = s_left[c];
            pRight[c] = s_right[c];
        } else {
            pLeft[c] = (c % 2 == 0) ? 1.0f : 0.0f;
            pRight[c] = (c % 2 == 1) ? 1.0f : 0.0f;
        }
    }
}

static void Normalise(float* pWeights, WORD n)
{
    float fSum = 0;
    for (WORD c = 0; c < n; c++)
        fSum += pWeights[c];
    if (fSum > 0)
        for (WORD c = 0; c < n; c++)
            pWeights[c] /= fSum;
}

bool CChannelMix::Init(WORD nSrc, WORD nDst)
{
    if (nSrc == 0 || nDst == 0)
        return false;
    m_nSrc = nSrc;
    m_nDst = nDst;
    if (nSrc == nDst)
        return true;
    if (nSrc > MAX_MIX_CHANNELS || nDst > 2)
        return false;
    if (nSrc == 1) {
        m_weights[0][0] = m_weights[1][0] = 1.0f;
        return true;
    }
    DefaultStereoWeights(nSrc, m_weights[0], m_weights[1]);
    if (nDst == 1)
        for (WORD c = 0; c < nSrc; c++)
            m_weights[0][c] += m_weights[1][c];
    for (WORD d = 0; d < nDst; d++)
        Normalise(m_weights[d], nSrc);
    return true;
}

void CChannelMix::Apply(const float* pIn, float* pOut, size_t nFrames) const
{
    if (m_nSrc == 1 && m_nDst == 2) {
        for (size_t f = 0; f < nFrames; f++)
            pOut[2 * f] = pOut[2 * f + 1] = pIn[f];
        return;
    }
    if (m_nSrc == 2 && m_nDst == 1) {
        for (size_t f = 0; f < nFrames; f++)
            pOut[f] = (pIn[2 * f] + pIn[2 * f + 1]) * 0.5f;
        return;
    }
    for (size_t f = 0; f < nFrames; f++) {
        const float* pFrame = pIn + f * m_nSrc;
        for (WORD d = 0; d < m_nDst; d++) {
            float fSum = 0;
            for (WORD c = 0; c < m_nSrc; c++)
                fSum += pFrame[c] * m_weights[d][c];
            pOut[f * m_nDst + d] = fSum;
        }
    }
}

// Integer samples as 32-bit values with the sample in the top bits.
static void DecodeToLeft32(PcmKind kind, const BYTE* pSrc, int32_t* pOut, size_t n)
{
    switch (kind) {
    case PCMKIND_U8:
        for (size_t i = 0; i < n; i++)
            pOut[i] = static_cast<int32_t>(static_cast<uint32_t>(pSrc[i] ^ 0x80) << 24);
        break;
    case PCMKIND_S16:
        for (size_t i = 0; i < n; i++) {
            int16_t s;
            std::memcpy(&s, pSrc + 2 * i, 2);
            pOut[i] = static_cast<int32_t>(static_cast<uint32_t>(s) << 16);
        }
        break;
    case PCMKIND_S24:
        for (size_t i = 0; i < n; i++)
            pOut[i] = static_cast<int32_t>(static_cast<uint32_t>(ReadS24(pSrc + 3 * i)) << 8);
        break;
    case PCMKIND_S32:
        std::memcpy(pOut, pSrc, n * 4);
        break;
    default:
        break;
    }
}

// Rounds to the top nBits (half up) and clips at the top.
static inline int32_t RoundTop(int32_t v, int nShift)
{
    int64_t r = (static_cast<int64_t>(v) + (int64_t(1) << (nShift - 1))) >> nShift;
    int64_t nMax = (int64_t(1) << (31 - nShift)) - 1;
    return static_cast<int32_t>(r > nMax ? nMax : r);
}

static void EncodeFromLeft32(PcmKind kind, const int32_t* pIn, BYTE* pDst, size_t n)
{
    switch (kind) {
    case PCMKIND_U8:
        for (size_t i = 0; i < n; i++)
            pDst[i] = static_cast<BYTE>(RoundTop(pIn[i], 24) ^ 0x80);
        break;
    case PCMKIND_S16:
        for (size_t i = 0; i < n; i++) {
            int16_t s = static_cast<int16_t>(RoundTop(pIn[i], 16));
            std::memcpy(pDst + 2 * i, &s, 2);
        }
        break;
    case PCMKIND_S24:
        for (size_t i = 0; i < n; i++) {
            int32_t s = RoundTop(pIn[i], 8);
            pDst[3 * i] = static_cast<BYTE>(s);
            pDst[3 * i + 1] = static_cast<BYTE>(s >> 8);
            pDst[3 * i + 2] = static_cast<BYTE>(s >> 16);
        }
        break;
    case PCMKIND_S32:
        std::memcpy(pDst, pIn, n * 4);
        break;
    default:
        break;
    }
}

void ConvertIntegerPcm(PcmKind srcKind, PcmKind dstKind, const BYTE* pSrc, BYTE* pDst, size_t nSamples)
{
    const size_t CHUNK = 2048;
    int32_t buf[CHUNK];
    DWORD cbSrc = GetPcmKindBytes(srcKind), cbDst = GetPcmKindBytes(dstKind);
    for (size_t done = 0; done < nSamples; done += CHUNK) {
        size_t n = nSamples - done < CHUNK ? nSamples - done : CHUNK;
        DecodeToLeft32(srcKind, pSrc + done * cbSrc, buf, n);
        EncodeFromLeft32(dstKind, buf, pDst + done * cbDst, n);
    }
}
