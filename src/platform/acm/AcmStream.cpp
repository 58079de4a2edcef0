// The stream operations of the codec service: open a conversion by format
// pair, size it, and run prepared headers through its codec.
#include "platform/acm/Acm.h"
#include "platform/acm/AcmCodec.h"

#include <mutex>
#include <new>
#include <unordered_set>

// The record's size in the 32-bit programs the callers were written for.
#define ACMSTREAMHEADER_MIN_CB 84

namespace {

struct CAcmStreamObject
{
    CAcmCodec* pCodec;
};

// Open streams, so a stale or made-up handle is refused rather than followed.
std::mutex g_mutexStreams;
std::unordered_set<CAcmStreamObject*> g_setStreams;

CAcmStreamObject* FindStream(HACMSTREAM has)
{
    CAcmStreamObject* pStream = reinterpret_cast<CAcmStreamObject*>(has);
    std::lock_guard<std::mutex> lock(g_mutexStreams);
    return g_setStreams.count(pStream) ? pStream : nullptr;
}

typedef CAcmCodec* (*PFN_CREATECODEC)(const WAVEFORMATEX*, const WAVEFORMATEX*);

const PFN_CREATECODEC g_pfnCodecs[] = {
    CreatePcmCodec,      CreateResampler,  CreateImaAdpcmCodec, CreateMsAdpcmCodec,
    CreateG711Codec,     CreateGsm610Codec, CreateMp3Decoder,
};

CAcmCodec* CreateCodec(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst)
{
    for (PFN_CREATECODEC pfn : g_pfnCodecs) {
        CAcmCodec* pCodec = pfn(pwfxSrc, pwfxDst);
        if (pCodec)
            return pCodec;
    }
    return nullptr;
}

bool IsHeaderPrepared(const ACMSTREAMHEADER* pash)
{
    return (pash->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) != 0;
}

// The lengths a header was prepared with sit in the driver's reserved words.
DWORD& PreparedSrcLength(ACMSTREAMHEADER* pash)
{
    return pash->dwReservedDriver[0];
}

DWORD& PreparedDstLength(ACMSTREAMHEADER* pash)
{
    return pash->dwReservedDriver[1];
}

} // namespace

MMRESULT acmStreamOpen(HACMSTREAM* phas, void* /*had*/, const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst,
                       void* pwfltr, uintptr_t /*dwCallback*/, uintptr_t /*dwInstance*/, DWORD fdwOpen)
{
    if (!phas || !pwfxSrc || !pwfxDst)
        return MMSYSERR_INVALPARAM;
    *phas = nullptr;
    if (fdwOpen & ~static_cast<DWORD>(ACM_STREAMOPENF_NONREALTIME))
        return MMSYSERR_INVALFLAG;
    if (pwfltr)
        return ACMERR_NOTPOSSIBLE;
    CAcmCodec* pCodec = CreateCodec(pwfxSrc, pwfxDst);
    if (!pCodec)
        return ACMERR_NOTPOSSIBLE;
    CAcmStreamObject* pStream = new (std::nothrow) CAcmStreamObject{pCodec};
    if (!pStream) {
        delete pCodec;
        return MMSYSERR_NOMEM;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutexStreams);
        g_setStreams.insert(pStream);
    }
    *phas = reinterpret_cast<HACMSTREAM>(pStream);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM has, DWORD cbInput, DWORD* pdwOutputBytes, DWORD fdwSize)
{
    CAcmStreamObject* pStream = FindStream(has);
    if (!pStream)
        return MMSYSERR_INVALHANDLE;
    if (!pdwOutputBytes)
        return MMSYSERR_INVALPARAM;
    if (fdwSize == ACM_STREAMSIZEF_SOURCE)
        *pdwOutputBytes = pStream->pCodec->GetMaxOutput(cbInput);
    else if (fdwSize == ACM_STREAMSIZEF_DESTINATION)
        *pdwOutputBytes = pStream->pCodec->GetInputFor(cbInput);
    else
        return MMSYSERR_INVALFLAG;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwPrepare)
{
    if (!FindStream(has))
        return MMSYSERR_INVALHANDLE;
    if (!pash || pash->cbStruct < ACMSTREAMHEADER_MIN_CB)
        return MMSYSERR_INVALPARAM;
    if (fdwPrepare != 0)
        return MMSYSERR_INVALFLAG;
    if ((!pash->pbSrc && pash->cbSrcLength) || (!pash->pbDst && pash->cbDstLength))
        return MMSYSERR_INVALPARAM;
    PreparedSrcLength(pash) = pash->cbSrcLength;
    PreparedDstLength(pash) = pash->cbDstLength;
    pash->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwConvert)
{
    const DWORD fdwKnown = ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END;
    CAcmStreamObject* pStream = FindStream(has);
    if (!pStream)
        return MMSYSERR_INVALHANDLE;
    if (!pash || pash->cbStruct < ACMSTREAMHEADER_MIN_CB)
        return MMSYSERR_INVALPARAM;
    if (fdwConvert & ~fdwKnown)
        return MMSYSERR_INVALFLAG;
    if (!IsHeaderPrepared(pash))
        return ACMERR_UNPREPARED;
    // A header may be run with shorter lengths than it was prepared with,
    // never longer: the buffers are only known to be that large.
    if (pash->cbSrcLength > PreparedSrcLength(pash) || pash->cbDstLength > PreparedDstLength(pash))
        return MMSYSERR_INVALPARAM;

    CAcmCodec* pCodec = pStream->pCodec;
    if (fdwConvert & ACM_STREAMCONVERTF_START)
        pCodec->Reset();
    bool bFinal = !(fdwConvert & ACM_STREAMCONVERTF_BLOCKALIGN) || (fdwConvert & ACM_STREAMCONVERTF_END);
    AcmIo io = {pash->pbSrc, pash->cbSrcLength, pash->pbDst, pash->cbDstLength, 0, 0};
    pCodec->Convert(io, bFinal);
    // Once the final piece has gone through whole, the next call is a new signal.
    if (bFinal && io.cbSrcUsed == io.cbSrc)
        pCodec->Reset();
    pash->cbSrcLengthUsed = io.cbSrcUsed;
    pash->cbDstLengthUsed = io.cbDstUsed;
    pash->fdwStatus = (pash->fdwStatus | ACMSTREAMHEADER_STATUSF_DONE) & ~ACMSTREAMHEADER_STATUSF_INQUEUE;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwUnprepare)
{
    if (!FindStream(has))
        return MMSYSERR_INVALHANDLE;
    if (!pash || pash->cbStruct < ACMSTREAMHEADER_MIN_CB)
        return MMSYSERR_INVALPARAM;
    if (fdwUnprepare != 0)
        return MMSYSERR_INVALFLAG;
    if (!IsHeaderPrepared(pash))
        return ACMERR_UNPREPARED;
    if (pash->cbSrcLength != PreparedSrcLength(pash) || pash->cbDstLength != PreparedDstLength(pash))
        return MMSYSERR_INVALPARAM;
    pash->fdwStatus &= ~(ACMSTREAMHEADER_STATUSF_PREPARED | ACMSTREAMHEADER_STATUSF_DONE);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM has, DWORD fdwClose)
{
    CAcmStreamObject* pStream = reinterpret_cast<CAcmStreamObject*>(has);
    {
        std::lock_guard<std::mutex> lock(g_mutexStreams);
        if (!g_setStreams.count(pStream))
            return MMSYSERR_INVALHANDLE;
        if (fdwClose != 0)
            return MMSYSERR_INVALFLAG;
        g_setStreams.erase(pStream);
    }
    delete pStream->pCodec;
    delete pStream;
    return MMSYSERR_NOERROR;
}
