// The sizes the pipeline allocates by: the output bound for an input size
// must hold for every call, and the final piece must go through in one call
// into a buffer of exactly that bound.
#include "AcmTestSupport.h"
#include "CodecTestFiles.h"
#include "platform/acm/AcmFormat.h"

#include <gtest/gtest.h>

namespace {

struct Pair
{
    const char* pszName;
    std::vector<BYTE> src, dst;
};

std::vector<Pair> Pairs()
{
    std::vector<BYTE> pcm8k = FormatBytes(Pcm16(8000, 1)), pcm44 = FormatBytes(Pcm16(44100, 2));
    std::vector<BYTE> pcm22 = FormatBytes(Pcm16(22050, 1));
    return {
        {"pcm 16 to 8 bit", pcm44, MakePcmFormat(WAVE_FORMAT_PCM, 44100, 8, 1)},
        {"resample down", pcm44, FormatBytes(Pcm16(22050, 2))},
        {"resample up", pcm8k, FormatBytes(Pcm16(48000, 1))},
        {"ima encode", pcm44, MakeImaAdpcmFormat(44100, 2)},
        {"ima decode", MakeImaAdpcmFormat(22050, 1), pcm22},
        {"ms encode", pcm22, MakeMsAdpcmFormat(22050, 1)},
        {"ms decode", MakeMsAdpcmFormat(44100, 2), pcm44},
        {"alaw encode", pcm8k, MakeG711Format(WAVE_FORMAT_ALAW, 8000, 1)},
        {"mulaw decode", MakeG711Format(WAVE_FORMAT_MULAW, 44100, 2), pcm44},
        {"gsm encode", pcm8k, MakeGsm610Format(8000)},
        {"gsm decode", MakeGsm610Format(8000), pcm8k},
    };
}

// Input that is plausible for the source: a signal for PCM, an encoding of
// one for a codec.
std::vector<BYTE> InputFor(const WAVEFORMATEX* pwfx, size_t cb)
{
    WAVEFORMATEX pcm = Pcm16(pwfx->nSamplesPerSec, pwfx->nChannels);
    std::vector<BYTE> signal = ToBytes(TestSignal(cb, pwfx->nChannels, pwfx->nSamplesPerSec));
    if (pwfx->wFormatTag == WAVE_FORMAT_PCM) {
        signal.resize(cb);
        return signal;
    }
    std::vector<BYTE> encoded;
    EXPECT_EQ(ConvertAll(&pcm, pwfx, signal, 4096 * pcm.nBlockAlign, encoded), MMSYSERR_NOERROR);
    encoded.resize(cb);
    return encoded;
}

class CStream
{
public:
    CStream(const WAVEFORMATEX* pSrc, const WAVEFORMATEX* pDst)
    {
        m_mmr = acmStreamOpen(&m_has, nullptr, pSrc, pDst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    }
    ~CStream()
    {
        if (m_has)
            acmStreamClose(m_has, 0);
    }
    DWORD Size(DWORD cb, DWORD fdw)
    {
        DWORD cbOut = 0;
        EXPECT_EQ(acmStreamSize(m_has, cb, &cbOut, fdw), MMSYSERR_NOERROR);
        return cbOut;
    }
    // One conversion of src into exactly cbDst bytes (plus a guard zone).
    void Convert(std::vector<BYTE>& src, DWORD cbDst, DWORD fdw, DWORD& cbUsed, DWORD& cbDone, bool& bOverran)
    {
        std::vector<BYTE> dst(cbDst + 256, 0x5A);
        ACMSTREAMHEADER ash = {};
        ash.cbStruct = 84;
        ash.pbSrc = src.data();
        ash.cbSrcLength = static_cast<DWORD>(src.size());
        ash.pbDst = dst.data();
        ash.cbDstLength = cbDst;
        ASSERT_EQ(acmStreamPrepareHeader(m_has, &ash, 0), MMSYSERR_NOERROR);
        ASSERT_EQ(acmStreamConvert(m_has, &ash, fdw), MMSYSERR_NOERROR);
        cbUsed = ash.cbSrcLengthUsed;
        cbDone = ash.cbDstLengthUsed;
        for (size_t i = cbDst; i < dst.size(); i++)
            bOverran |= dst[i] != 0x5A;
        bOverran |= cbDone > cbDst;
        ASSERT_EQ(acmStreamUnprepareHeader(m_has, &ash, 0), MMSYSERR_NOERROR);
    }
    MMRESULT m_mmr;
    HACMSTREAM m_has = nullptr;
};

TEST(AcmSize, FinalPieceFitsTheSourceBoundInOneCall)
{
    for (const Pair& p : Pairs()) {
        const WAVEFORMATEX* pSrc = AsFormat(p.src);
        DWORD cbBlock = pSrc->nBlockAlign, cbQuarter = pSrc->nAvgBytesPerSec / 4;
        for (DWORD cb : {1u, cbBlock - 1, cbBlock, cbBlock + 1, cbQuarter, cbQuarter + 3, 3 * cbQuarter}) {
            if (cb == 0)
                continue;
            CStream stream(pSrc, AsFormat(p.dst));
            ASSERT_EQ(stream.m_mmr, MMSYSERR_NOERROR) << p.pszName;
            // Run some whole blocks first, so a codec holding state (the
            // resampler's filter) has something to release at the end.
            std::vector<BYTE> lead = InputFor(pSrc, cbQuarter - cbQuarter % cbBlock);
            DWORD cbUsed = 0, cbDone = 0;
            bool bOverran = false;
            stream.Convert(lead, stream.Size(static_cast<DWORD>(lead.size()), ACM_STREAMSIZEF_SOURCE),
                           ACM_STREAMCONVERTF_BLOCKALIGN, cbUsed, cbDone, bOverran);
            std::vector<BYTE> rest(lead.begin() + cbUsed, lead.end());
            std::vector<BYTE> more = InputFor(pSrc, cb);
            rest.insert(rest.end(), more.begin(), more.end());
            DWORD cbBound = stream.Size(static_cast<DWORD>(rest.size()), ACM_STREAMSIZEF_SOURCE);
            stream.Convert(rest, cbBound, 0, cbUsed, cbDone, bOverran);
            EXPECT_FALSE(bOverran) << p.pszName << " " << cb;
            EXPECT_EQ(cbUsed, rest.size()) << p.pszName << " " << cb;
        }
    }
}

TEST(AcmSize, DestinationSizeGivesInputThatFits)
{
    for (const Pair& p : Pairs()) {
        const WAVEFORMATEX* pSrc = AsFormat(p.src);
        const WAVEFORMATEX* pDst = AsFormat(p.dst);
        CStream stream(pSrc, pDst);
        ASSERT_EQ(stream.m_mmr, MMSYSERR_NOERROR) << p.pszName;
        int nTried = 0;
        for (DWORD cbOut : {static_cast<DWORD>(pDst->nBlockAlign), 4096u, pDst->nAvgBytesPerSec / 4,
                            2 * pDst->nAvgBytesPerSec}) {
            DWORD cbIn = stream.Size(cbOut, ACM_STREAMSIZEF_DESTINATION);
            EXPECT_EQ(cbIn % pSrc->nBlockAlign, 0u) << p.pszName;
            if (cbIn == 0)
                continue; // a filter's burst alone can fill so small a buffer
            nTried++;
            std::vector<BYTE> input = InputFor(pSrc, cbIn);
            DWORD cbUsed = 0, cbDone = 0;
            bool bOverran = false;
            stream.Convert(input, stream.Size(cbIn, ACM_STREAMSIZEF_SOURCE), ACM_STREAMCONVERTF_BLOCKALIGN, cbUsed,
                           cbDone, bOverran);
            EXPECT_FALSE(bOverran) << p.pszName;
            EXPECT_EQ(cbUsed, cbIn) << p.pszName << " " << cbOut;
            EXPECT_LE(cbDone, cbOut) << p.pszName << " " << cbOut;
        }
        EXPECT_GT(nTried, 0) << p.pszName;
    }
}

} // namespace

namespace {

// How the input is cut into calls changes nothing for any codec, stateful
// ones (the IMA step index, GSM's filters, the resampler) included: whole
// blocks at a time, odd pieces carried over, or a quarter second.
TEST(AcmSize, ChunkingChangesNothing)
{
    for (const Pair& p : Pairs()) {
        const WAVEFORMATEX* pSrc = AsFormat(p.src);
        std::vector<BYTE> input = InputFor(pSrc, pSrc->nAvgBytesPerSec / 2 + 3 * pSrc->nBlockAlign / 2);
        std::vector<BYTE> quarter, block, odd;
        DWORD cbQuarter = pSrc->nAvgBytesPerSec / 4 / pSrc->nBlockAlign * pSrc->nBlockAlign;
        ASSERT_EQ(ConvertAll(pSrc, AsFormat(p.dst), input, cbQuarter, quarter), MMSYSERR_NOERROR) << p.pszName;
        ASSERT_EQ(ConvertAll(pSrc, AsFormat(p.dst), input, pSrc->nBlockAlign, block), MMSYSERR_NOERROR);
        ASSERT_EQ(ConvertAll(pSrc, AsFormat(p.dst), input, pSrc->nBlockAlign * 3 + 1, odd), MMSYSERR_NOERROR);
        EXPECT_FALSE(quarter.empty()) << p.pszName;
        EXPECT_EQ(quarter, block) << p.pszName;
        EXPECT_EQ(quarter, odd) << p.pszName;
    }
}

} // namespace
