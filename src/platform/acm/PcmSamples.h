// Sample layouts to and from 32-bit float, and the channel mix, for the PCM
// codec and the resampler. Full scale is -1..1; 8, 16 and 24-bit values are
// exact in float, so integer-to-integer conversions lose nothing they keep.
#pragma once

#include "platform/acm/AcmFormat.h"

#include <cstddef>

// nSamples interleaved samples from pSrc into pOut.
void DecodePcmToFloat(PcmKind kind, const BYTE* pSrc, float* pOut, size_t nSamples);
// nSamples floats into the layout, rounded to nearest and clipped.
void EncodeFloatToPcm(PcmKind kind, const float* pIn, BYTE* pDst, size_t nSamples);

// Integer layout to integer layout without going through float: widening
// is exact, narrowing rounds half up and clips.
void ConvertIntegerPcm(PcmKind srcKind, PcmKind dstKind, const BYTE* pSrc, BYTE* pDst, size_t nSamples);

// The weights that fold nSrc channels into nDst (1 or 2, or nSrc itself).
// Channel order is the WAVE default for the count; each output's weights
// sum to 1, so a full-scale input never clips.
class CChannelMix
{
public:
    bool Init(WORD nSrc, WORD nDst);
    bool IsIdentity() const { return m_nSrc == m_nDst; }
    WORD GetSrcChannels() const { return m_nSrc; }
    WORD GetDstChannels() const { return m_nDst; }
    // nFrames frames of nSrc floats into nFrames frames of nDst floats.
    void Apply(const float* pIn, float* pOut, size_t nFrames) const;

private:
    enum { MAX_MIX_CHANNELS = 32 };
    WORD m_nSrc = 0;
    WORD m_nDst = 0;
    float m_weights[2][MAX_MIX_CHANNELS] = {};
};
