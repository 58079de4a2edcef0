// GSM 6.10 through libgsm in the WAV framing: 65-byte blocks holding two
// 160-sample frames (33 and 32 bytes), mono.
#include "platform/acm/AcmCodec.h"
#include "platform/acm/AcmFormat.h"

#include <gsm/gsm.h>

#include <cstring>
#include <new>

namespace {

const DWORD GSM_BLOCK_BYTES = 65;
const DWORD GSM_BLOCK_SAMPLES = 320;
const DWORD GSM_FIRST_HALF_BYTES = 33;
const DWORD GSM_HALF_SAMPLES = 160;

// The libgsm state: frames depend on the ones before, so it lives as long
// as the stream and starts afresh on a reset.
class CGsmState
{
public:
    ~CGsmState() { Destroy(); }

    bool Create()
    {
        Destroy();
        m_gsm = gsm_create();
        int nOne = 1;
        return m_gsm && gsm_option(m_gsm, GSM_OPT_WAV49, &nOne) != -1;
    }
    gsm Get() const { return m_gsm; }

private:
    void Destroy()
    {
        if (m_gsm)
            gsm_destroy(m_gsm);
        m_gsm = nullptr;
    }
    gsm m_gsm = nullptr;
};

class CGsmDecoder : public CBlockCodec
{
public:
    CGsmDecoder() : CBlockCodec(GSM_BLOCK_BYTES, GSM_BLOCK_SAMPLES * 2) {}
    bool Init() { return m_state.Create(); }
    void ResetState() override { m_state.Create(); }

protected:
    void ConvertBlocks(const BYTE* pSrc, BYTE* pDst, DWORD nBlocks) override
    {
        for (DWORD b = 0; b < nBlocks; b++) {
            DecodeHalf(pSrc, GSM_FIRST_HALF_BYTES, pDst);
            DecodeHalf(pSrc + GSM_FIRST_HALF_BYTES, GSM_BLOCK_BYTES - GSM_FIRST_HALF_BYTES,
                       pDst + GSM_HALF_SAMPLES * 2);
            pSrc += GSM_BLOCK_BYTES;
            pDst += GSM_BLOCK_SAMPLES * 2;
        }
    }

    // A block cut short still has its first frame when 33 bytes are there.
    DWORD ConvertPartial(const BYTE* pSrc, DWORD cbSrc, BYTE* pDst) override
    {
        if (cbSrc < GSM_FIRST_HALF_BYTES)
            return 0;
        DecodeHalf(pSrc, GSM_FIRST_HALF_BYTES, pDst);
        return GSM_HALF_SAMPLES * 2;
    }

private:
    // A frame libgsm cannot read comes out as silence rather than noise.
    // The second frame of a block has 32 bytes (it shares a nibble with the
    // first), so only that much is taken from the input.
    void DecodeHalf(const BYTE* pSrc, DWORD cbFrame, BYTE* pDst)
    {
        std::memset(m_frame, 0, sizeof(m_frame));
        std::memcpy(m_frame, pSrc, cbFrame);
        if (gsm_decode(m_state.Get(), m_frame, m_samples) < 0)
            std::memset(m_samples, 0, sizeof(m_samples));
        std::memcpy(pDst, m_samples, sizeof(m_samples));
    }

    CGsmState m_state;
    gsm_byte m_frame[GSM_BLOCK_BYTES];
    gsm_signal m_samples[GSM_HALF_SAMPLES];
};

class CGsmEncoder : public CBlockCodec
{
public:
    CGsmEncoder() : CBlockCodec(GSM_BLOCK_SAMPLES * 2, GSM_BLOCK_BYTES) {}
    bool Init() { return m_state.Create() && EnableStaging(2); }
    void ResetState() override { m_state.Create(); }

protected:
    void ConvertBlocks(const BYTE* pSrc, BYTE* pDst, DWORD nBlocks) override
    {
        for (DWORD b = 0; b < nBlocks; b++) {
            std::memcpy(m_samples, pSrc, sizeof(m_samples));
            EncodeBlock(pDst);
            pSrc += GSM_BLOCK_SAMPLES * 2;
            pDst += GSM_BLOCK_BYTES;
        }
    }

    // The last block is filled out with silence.
    DWORD ConvertPartial(const BYTE* pSrc, DWORD cbSrc, BYTE* pDst) override
    {
        std::memset(m_samples, 0, sizeof(m_samples));
        std::memcpy(m_samples, pSrc, cbSrc & ~1u);
        EncodeBlock(pDst);
        return GSM_BLOCK_BYTES;
    }

private:
    // The first frame takes 33 bytes, the second the 32 behind them.
    void EncodeBlock(BYTE* pDst)
    {
        gsm_encode(m_state.Get(), m_samples, m_block);
        gsm_encode(m_state.Get(), m_samples + GSM_HALF_SAMPLES, m_block + GSM_BLOCK_BYTES / 2);
        std::memcpy(pDst, m_block, GSM_BLOCK_BYTES);
    }

    CGsmState m_state;
    gsm_signal m_samples[GSM_BLOCK_SAMPLES];
    gsm_byte m_block[GSM_BLOCK_BYTES + 1];
};

bool IsGsm(const WAVEFORMATEX* pwfx)
{
    if (pwfx->wFormatTag != WAVE_FORMAT_GSM610 || pwfx->nChannels != 1 || pwfx->nBlockAlign != GSM_BLOCK_BYTES)
        return false;
    if (pwfx->nSamplesPerSec == 0)
        return false;
    const BYTE* pExtra = GetFormatExtra(pwfx, 2);
    return !pExtra || ReadLe16(pExtra) == GSM_BLOCK_SAMPLES;
}

template <typename T> CAcmCodec* Make()
{
    T* pCodec = new (std::nothrow) T;
    if (pCodec && !pCodec->Init()) {
        delete pCodec;
        pCodec = nullptr;
    }
    return pCodec;
}

} // namespace

CAcmCodec* CreateGsm610Codec(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst)
{
    if (IsGsm(pwfxSrc))
        return IsPcm16Partner(pwfxDst, pwfxSrc) ? Make<CGsmDecoder>() : nullptr;
    if (IsGsm(pwfxDst))
        return IsPcm16Partner(pwfxSrc, pwfxDst) ? Make<CGsmEncoder>() : nullptr;
    return nullptr;
}
