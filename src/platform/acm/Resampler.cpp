// PCM to PCM with a change of rate, through libsoxr at its very-high quality
// (28-bit precision, linear phase). Depth and channels change on the way.
#include "platform/acm/AcmCodec.h"
#include "platform/acm/PcmSamples.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Frames run through the resampler per step, fewer when many channels or a
// steep upsampling would make the buffers large.
const DWORD CHUNK_FRAMES = 2048;
const double MAX_BUFFER_SAMPLES = 1 << 20;
// soxr releases output in bursts as its filter blocks fill, so one call may
// give more than its share. Measured bursts stay under 1,800 output frames
// (times the ratio when upsampling); the bound allows over four times that.
const double LAG_FRAMES = 8192;

class CResampler : public CAcmCodec
{
public:
    ~CResampler() override
    {
        if (m_soxr)
            soxr_delete(m_soxr);
        delete[] m_pDecoded;
        delete[] m_pMixed;
        delete[] m_pResampled;
        delete[] m_pSpread;
    }

    bool Init(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst, PcmKind srcKind, PcmKind dstKind);

    DWORD GetMaxOutput(DWORD cbSrc) const override
    {
        double dFrames = std::ceil(static_cast<double>(cbSrc) / m_cbSrcFrame);
        double dOut = std::ceil(dFrames * m_dRatio) + LAG_FRAMES * std::max(1.0, m_dRatio) + 16;
        double cb = dOut * m_cbDstFrame;
        return cb >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<DWORD>(cb);
    }

    // The strict inverse of the bound: input whose output, burst included,
    // always fits.
    DWORD GetInputFor(DWORD cbDst) const override
    {
        double dRoom = static_cast<double>(cbDst / m_cbDstFrame) - LAG_FRAMES * std::max(1.0, m_dRatio) - 17;
        if (dRoom <= 0)
            return 0;
        double cb = std::floor(dRoom / m_dRatio) * m_cbSrcFrame;
        return cb >= 4294967295.0 ? 0xFFFFFFFFu / m_cbSrcFrame * m_cbSrcFrame : static_cast<DWORD>(cb);
    }

    void Convert(AcmIo& io, bool bFinal) override;

    void Reset() override { soxr_clear(m_soxr); }

private:
    // Resamples nFrames frames (pIn NULL: flushes) and writes what comes
    // out; returns the frames taken, fewer when the output filled first.
    size_t Run(const float* pIn, size_t nFrames, AcmIo& io);
    size_t Deliver(size_t nFrames, AcmIo& io);

    soxr_t m_soxr = nullptr;
    double m_dRatio = 1;
    PcmKind m_srcKind = PCMKIND_NONE;
    PcmKind m_dstKind = PCMKIND_NONE;
    DWORD m_cbSrcFrame = 0;
    DWORD m_cbDstFrame = 0;
    WORD m_nInnerChannels = 0; // channels while resampling: the fewer of the two
    CChannelMix m_mixDown;     // before resampling, when the target has fewer
    CChannelMix m_mixUp;       // after, when it has more
    float* m_pDecoded = nullptr;
    float* m_pMixed = nullptr;
    float* m_pResampled = nullptr;
    float* m_pSpread = nullptr;
    DWORD m_nChunkFrames = 0;
    size_t m_nOutChunk = 0;
};

bool CResampler::Init(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst, PcmKind srcKind, PcmKind dstKind)
{
    m_srcKind = srcKind;
    m_dstKind = dstKind;
    m_cbSrcFrame = pwfxSrc->nBlockAlign;
    m_cbDstFrame = pwfxDst->nBlockAlign;
    m_dRatio = static_cast<double>(pwfxDst->nSamplesPerSec) / pwfxSrc->nSamplesPerSec;
    WORD nSrcCh = pwfxSrc->nChannels, nDstCh = pwfxDst->nChannels;
    m_nInnerChannels = std::min(nSrcCh, nDstCh);
    if (!m_mixDown.Init(nSrcCh, m_nInnerChannels) || !m_mixUp.Init(m_nInnerChannels, nDstCh))
        return false;
    double dGrowth = std::max(1.0, m_dRatio) * std::max(nSrcCh, nDstCh);
    m_nChunkFrames = static_cast<DWORD>(std::clamp(MAX_BUFFER_SAMPLES / dGrowth, 1.0, double(CHUNK_FRAMES)));
    m_nOutChunk = static_cast<size_t>(std::ceil(m_nChunkFrames * std::max(1.0, m_dRatio)));
    m_pDecoded = new (std::nothrow) float[static_cast<size_t>(m_nChunkFrames) * nSrcCh];
    m_pMixed = new (std::nothrow) float[static_cast<size_t>(m_nChunkFrames) * m_nInnerChannels];
    m_pResampled = new (std::nothrow) float[m_nOutChunk * m_nInnerChannels];
    m_pSpread = new (std::nothrow) float[m_nOutChunk * nDstCh];
    if (!m_pDecoded || !m_pMixed || !m_pResampled || !m_pSpread)
        return false;

    soxr_io_spec_t ioSpec = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t qualitySpec = soxr_quality_spec(SOXR_VHQ, SOXR_LINEAR_PHASE);
    soxr_runtime_spec_t runtimeSpec = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    m_soxr = soxr_create(pwfxSrc->nSamplesPerSec, pwfxDst->nSamplesPerSec, m_nInnerChannels, &error, &ioSpec,
                         &qualitySpec, &runtimeSpec);
    return m_soxr && !error;
}

size_t CResampler::Deliver(size_t nFrames, AcmIo& io)
{
    const float* pOut = m_pResampled;
    if (!m_mixUp.IsIdentity()) {
        m_mixUp.Apply(m_pResampled, m_pSpread, nFrames);
        pOut = m_pSpread;
    }
    EncodeFloatToPcm(m_dstKind, pOut, io.pDst + io.cbDstUsed, nFrames * m_mixUp.GetDstChannels());
    io.cbDstUsed += static_cast<DWORD>(nFrames * m_cbDstFrame);
    return nFrames;
}

size_t CResampler::Run(const float* pIn, size_t nFrames, AcmIo& io)
{
    size_t nTaken = 0;
    for (;;) {
        size_t nRoom = std::min<size_t>((io.cbDst - io.cbDstUsed) / m_cbDstFrame, m_nOutChunk);
        if (nRoom == 0)
            return nTaken;
        size_t nIn = 0, nOut = 0;
        soxr_process(m_soxr, pIn ? pIn + nTaken * m_nInnerChannels : nullptr, nFrames - nTaken, &nIn,
                     m_pResampled, nRoom, &nOut);
        Deliver(nOut, io);
        nTaken += nIn;
        // Done when the input is in and soxr had no more to give.
        if (nTaken == nFrames && nOut < nRoom)
            return nTaken;
    }
}

void CResampler::Convert(AcmIo& io, bool bFinal)
{
    io.cbSrcUsed = io.cbDstUsed = 0;
    DWORD nFrames = io.cbSrc / m_cbSrcFrame;
    while (nFrames > 0) {
        DWORD n = std::min(nFrames, m_nChunkFrames);
        DecodePcmToFloat(m_srcKind, io.pSrc + io.cbSrcUsed, m_pDecoded,
                         static_cast<size_t>(n) * m_mixDown.GetSrcChannels());
        const float* pIn = m_pDecoded;
        if (!m_mixDown.IsIdentity()) {
            m_mixDown.Apply(m_pDecoded, m_pMixed, n);
            pIn = m_pMixed;
        }
        size_t nTaken = Run(pIn, n, io);
        io.cbSrcUsed += static_cast<DWORD>(nTaken * m_cbSrcFrame);
        nFrames -= static_cast<DWORD>(nTaken);
        if (nTaken < n)
            return; // the output is full; the rest waits for the next call
    }
    if (bFinal) {
        Run(nullptr, 0, io);
        io.cbSrcUsed = io.cbSrc; // a partial frame makes no sample
    }
}

} // namespace

CAcmCodec* CreateResampler(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst)
{
    PcmKind srcKind = GetPcmKind(pwfxSrc);
    PcmKind dstKind = GetPcmKind(pwfxDst);
    if (srcKind == PCMKIND_NONE || dstKind == PCMKIND_NONE)
        return nullptr;
    for (DWORD dwRate : {pwfxSrc->nSamplesPerSec, pwfxDst->nSamplesPerSec})
        if (dwRate < ACM_MIN_RATE || dwRate > ACM_MAX_RATE)
            return nullptr;
    if (pwfxSrc->nSamplesPerSec == pwfxDst->nSamplesPerSec)
        return nullptr;
    CResampler* pResampler = new (std::nothrow) CResampler;
    if (pResampler && !pResampler->Init(pwfxSrc, pwfxDst, srcKind, dstKind)) {
        delete pResampler;
        pResampler = nullptr;
    }
    return pResampler;
}
