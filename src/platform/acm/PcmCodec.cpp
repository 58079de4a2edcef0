// PCM to PCM at one rate: bit depth, integer or float, and channel count.
#include "platform/acm/AcmCodec.h"
#include "platform/acm/PcmSamples.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

class CPcmCodec : public CBlockCodec
{
public:
    CPcmCodec(PcmKind srcKind, PcmKind dstKind, const CChannelMix& mix, DWORD cbSrcFrame, DWORD cbDstFrame)
        : CBlockCodec(cbSrcFrame, cbDstFrame), m_srcKind(srcKind), m_dstKind(dstKind), m_mix(mix)
    {
    }

protected:
    void ConvertBlocks(const BYTE* pSrc, BYTE* pDst, DWORD nFrames) override
    {
        if (m_srcKind == m_dstKind && m_mix.IsIdentity()) {
            std::memcpy(pDst, pSrc, static_cast<size_t>(nFrames) * m_cbSrcBlock);
            return;
        }
        if (m_mix.IsIdentity() && m_srcKind != PCMKIND_F32 && m_dstKind != PCMKIND_F32) {
            ConvertIntegerPcm(m_srcKind, m_dstKind, pSrc, pDst, static_cast<size_t>(nFrames) * m_mix.GetSrcChannels());
            return;
        }
        WORD nSrcCh = m_mix.GetSrcChannels();
        WORD nDstCh = m_mix.GetDstChannels();
        DWORD nChunk = CHUNK_SAMPLES / std::max(nSrcCh, nDstCh);
        while (nFrames > 0) {
            DWORD n = std::min(nFrames, nChunk);
            DecodePcmToFloat(m_srcKind, pSrc, m_decoded, static_cast<size_t>(n) * nSrcCh);
            const float* pOut = m_decoded;
            if (!m_mix.IsIdentity()) {
                m_mix.Apply(m_decoded, m_mixed, n);
                pOut = m_mixed;
            }
            EncodeFloatToPcm(m_dstKind, pOut, pDst, static_cast<size_t>(n) * nDstCh);
            pSrc += static_cast<size_t>(n) * m_cbSrcBlock;
            pDst += static_cast<size_t>(n) * m_cbDstBlock;
            nFrames -= n;
        }
    }

private:
    enum { CHUNK_SAMPLES = 4096 };
    PcmKind m_srcKind;
    PcmKind m_dstKind;
    CChannelMix m_mix;
    float m_decoded[CHUNK_SAMPLES];
    float m_mixed[CHUNK_SAMPLES];
};

} // namespace

// Channel counts beyond this are not sound files a drum machine meets.
#define MAX_PCM_CHANNELS 256

CAcmCodec* CreatePcmCodec(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst)
{
    PcmKind srcKind = GetPcmKind(pwfxSrc);
    PcmKind dstKind = GetPcmKind(pwfxDst);
    if (srcKind == PCMKIND_NONE || dstKind == PCMKIND_NONE)
        return nullptr;
    if (pwfxSrc->nSamplesPerSec != pwfxDst->nSamplesPerSec || pwfxSrc->nSamplesPerSec == 0)
        return nullptr;
    if (pwfxSrc->nChannels > MAX_PCM_CHANNELS || pwfxDst->nChannels > MAX_PCM_CHANNELS)
        return nullptr;
    CChannelMix mix;
    if (!mix.Init(pwfxSrc->nChannels, pwfxDst->nChannels))
        return nullptr;
    return new (std::nothrow) CPcmCodec(srcKind, dstKind, mix, pwfxSrc->nBlockAlign, pwfxDst->nBlockAlign);
}
