// MPEG layer 3 to 16-bit PCM through libmpg123, fed from memory. Decode only.
#include "platform/acm/AcmCodec.h"
#include "platform/acm/AcmFormat.h"

#include <mpg123.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace {

// The most samples (per channel) one byte can carry: MPEG-2 at 8 kbit/s and
// 24 kHz packs 576 samples into 24 bytes. Two frames of slack cover a frame
// that began in an earlier call and one the decoder holds back.
const DWORD MAX_SAMPLES_PER_BYTE = 24;
const DWORD SLACK_SAMPLES = 2 * 1152;

bool InitLibrary()
{
    static std::once_flag s_once;
    static bool s_bOk = false;
    std::call_once(s_once, [] { s_bOk = mpg123_init() == MPG123_OK; });
    return s_bOk;
}

class CMp3Decoder : public CAcmCodec
{
public:
    ~CMp3Decoder() override
    {
        if (m_pHandle) {
            mpg123_close(m_pHandle);
            mpg123_delete(m_pHandle);
        }
    }

    bool Init(const WAVEFORMATEX* pwfxSrc)
    {
        m_nChannels = pwfxSrc->nChannels;
        m_cbBlock = pwfxSrc->nBlockAlign;
        int nError = MPG123_OK;
        m_pHandle = mpg123_new(nullptr, &nError);
        if (!m_pHandle)
            return false;
        // The output is the format the record promises; libmpg123 mixes or
        // spreads channels and steps the rate down when a stream differs.
        mpg123_param(m_pHandle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        mpg123_format_none(m_pHandle);
        if (mpg123_format(m_pHandle, pwfxSrc->nSamplesPerSec, m_nChannels == 1 ? MPG123_MONO : MPG123_STEREO,
                          MPG123_ENC_SIGNED_16) != MPG123_OK)
            return false;
        return mpg123_open_feed(m_pHandle) == MPG123_OK;
    }

    DWORD GetMaxOutput(DWORD cbSrc) const override
    {
        ULONGLONG cb = (static_cast<ULONGLONG>(cbSrc) * MAX_SAMPLES_PER_BYTE + SLACK_SAMPLES) * 2 * m_nChannels;
        return cb > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(cb);
    }

    DWORD GetInputFor(DWORD cbDst) const override
    {
        // A compressed stream has no fixed ratio; this much input never
        // gives more than cbDst.
        DWORD nSamples = cbDst / (2u * m_nChannels);
        return nSamples > SLACK_SAMPLES ? (nSamples - SLACK_SAMPLES) / MAX_SAMPLES_PER_BYTE : 0;
    }

    // The input given (whole blocks unless final) is fed in; what does not
    // fit the output waits in the decoder for the next call.
    void Convert(AcmIo& io, bool bFinal) override
    {
        io.cbSrcUsed = io.cbDstUsed = 0;
        DWORD cbFeed = bFinal ? io.cbSrc : io.cbSrc - io.cbSrc % m_cbBlock;
        if (cbFeed > 0 && mpg123_feed(m_pHandle, io.pSrc, cbFeed) != MPG123_OK)
            return;
        io.cbSrcUsed = cbFeed;
        for (;;) {
            // Whole frames only (2 or 4 bytes).
            size_t cbRoom = (io.cbDst - io.cbDstUsed) & ~static_cast<size_t>(2 * m_nChannels - 1);
            if (cbRoom == 0)
                return;
            size_t cbDone = 0;
            int nResult = mpg123_read(m_pHandle, io.pDst + io.cbDstUsed, cbRoom, &cbDone);
            io.cbDstUsed += static_cast<DWORD>(cbDone);
            if (nResult == MPG123_NEW_FORMAT || (nResult == MPG123_OK && cbDone > 0))
                continue;
            // Need more, done, or a damaged stretch the decoder gave up on.
            return;
        }
    }

    void Reset() override
    {
        mpg123_close(m_pHandle);
        mpg123_open_feed(m_pHandle);
    }

private:
    mpg123_handle* m_pHandle = nullptr;
    WORD m_nChannels = 0;
    DWORD m_cbBlock = 1;
};

bool IsMp3(const WAVEFORMATEX* pwfx)
{
    return pwfx->wFormatTag == WAVE_FORMAT_MPEGLAYER3 && (pwfx->nChannels == 1 || pwfx->nChannels == 2) &&
           pwfx->nSamplesPerSec >= 8000 && pwfx->nSamplesPerSec <= 48000 && pwfx->nBlockAlign > 0;
}

} // namespace

CAcmCodec* CreateMp3Decoder(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst)
{
    if (!IsMp3(pwfxSrc) || !IsPcm16Partner(pwfxDst, pwfxSrc) || !InitLibrary())
        return nullptr;
    CMp3Decoder* pDecoder = new (std::nothrow) CMp3Decoder;
    if (pDecoder && !pDecoder->Init(pwfxSrc)) {
        delete pDecoder;
        pDecoder = nullptr;
    }
    return pDecoder;
}
