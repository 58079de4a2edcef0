#include "platform/acm/AcmFormat.h"
#include "wave/AcmStream.h"
#include "wave/FormatConverter.h"
#include "wave/WaveFormat.h"

#include "StreamTestSources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// "PCM 22050 16 2" and the like, enough to tell the stages apart.
std::string Name(const WAVEFORMATEX* pwfx)
{
    const char* pszTag = pwfx->wFormatTag == WAVE_FORMAT_PCM         ? "PCM"
                         : pwfx->wFormatTag == WAVE_FORMAT_IMA_ADPCM ? "IMA"
                         : pwfx->wFormatTag == WAVE_FORMAT_ALAW      ? "ALAW"
                         : pwfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? "FLOAT"
                                                                      : "?";
    return std::string(pszTag) + " " + std::to_string(pwfx->nSamplesPerSec) + " " +
           std::to_string(pwfx->wBitsPerSample) + " " + std::to_string(pwfx->nChannels);
}

// The stages from the bottom up, each as "from -> to".
std::vector<std::string> Plan(CFormatConverter& conv)
{
    std::vector<std::string> stages;
    for (CWaveStream* p = conv.m_pLast; auto* pStage = dynamic_cast<CAcmStream*>(p); p = pStage->m_pSource) {
        stages.insert(stages.begin(), Name(pStage->m_pSrcFormat) + " -> " + Name(pStage->m_pDstFormat));
        EXPECT_TRUE(pStage->IsOpen()) << stages.front();
        if (pStage->m_pDstFormat->wFormatTag == WAVE_FORMAT_PCM) {
            EXPECT_EQ(pStage->m_pDstFormat->nAvgBytesPerSec,
                      pStage->m_pDstFormat->nSamplesPerSec * pStage->m_pDstFormat->nBlockAlign);
        }
    }
    return stages;
}

TEST(ConverterPlan, BuildsOnlyTheStagesTheFormatsNeed)
{
    struct Case
    {
        std::vector<BYTE> source, target;
        std::vector<std::string> stages;
    };
    const Case cases[] = {
        {MakePcmFormat(WAVE_FORMAT_PCM, 22050, 16, 2), MakePcmFormat(WAVE_FORMAT_PCM, 22050, 16, 2), {}},
        {MakeImaAdpcmFormat(22050, 1), MakePcmFormat(WAVE_FORMAT_PCM, 22050, 16, 1),
         {"IMA 22050 4 1 -> PCM 22050 16 1"}},
        {MakePcmFormat(WAVE_FORMAT_PCM, 11025, 8, 1), MakePcmFormat(WAVE_FORMAT_PCM, 22050, 16, 1),
         {"PCM 11025 8 1 -> PCM 22050 16 1"}},
        {MakePcmFormat(WAVE_FORMAT_PCM, 44100, 16, 2), MakePcmFormat(WAVE_FORMAT_PCM, 22050, 16, 2),
         {"PCM 44100 16 2 -> PCM 22050 16 2"}},
        {MakePcmFormat(WAVE_FORMAT_PCM, 44100, 16, 2), MakePcmFormat(WAVE_FORMAT_PCM, 22050, 8, 2),
         {"PCM 44100 16 2 -> PCM 22050 8 2"}},
        {MakePcmFormat(WAVE_FORMAT_PCM, 44100, 24, 2), MakePcmFormat(WAVE_FORMAT_PCM, 22050, 8, 1),
         {"PCM 44100 24 2 -> PCM 22050 16 1", "PCM 22050 16 1 -> PCM 22050 8 1"}},
        {MakePcmFormat(WAVE_FORMAT_IEEE_FLOAT, 48000, 32, 1), MakePcmFormat(WAVE_FORMAT_PCM, 48000, 16, 1),
         {"FLOAT 48000 32 1 -> PCM 48000 16 1"}},
        {MakeG711Format(WAVE_FORMAT_ALAW, 8000, 1), MakePcmFormat(WAVE_FORMAT_PCM, 22050, 16, 2),
         {"ALAW 8000 8 1 -> PCM 8000 16 1", "PCM 8000 16 1 -> PCM 22050 16 2"}},
        {MakePcmFormat(WAVE_FORMAT_PCM, 22050, 16, 2), MakeImaAdpcmFormat(11025, 1),
         {"PCM 22050 16 2 -> PCM 11025 16 1", "PCM 11025 16 1 -> IMA 11025 4 1"}},
        {MakeImaAdpcmFormat(8000, 2), MakeImaAdpcmFormat(22050, 1),
         {"IMA 8000 4 2 -> PCM 8000 16 2", "PCM 8000 16 2 -> PCM 22050 16 1", "PCM 22050 16 1 -> IMA 22050 4 1"}},
        {MakePcmFormat(WAVE_FORMAT_PCM, 22050, 16, 2), MakeG711Format(WAVE_FORMAT_ALAW, 11025, 1),
         {"PCM 22050 16 2 -> PCM 11025 16 1", "PCM 11025 16 1 -> ALAW 11025 8 1"}},
        // Above 65535 Hz the intermediate formats keep the real rate.
        {MakePcmFormat(WAVE_FORMAT_PCM, 96000, 24, 2), MakePcmFormat(WAVE_FORMAT_PCM, 96000, 8, 1),
         {"PCM 96000 24 2 -> PCM 96000 16 1", "PCM 96000 16 1 -> PCM 96000 8 1"}},
        {MakeG711Format(WAVE_FORMAT_ALAW, 96000, 2), MakePcmFormat(WAVE_FORMAT_PCM, 22050, 16, 2),
         {"ALAW 96000 8 2 -> PCM 96000 16 2", "PCM 96000 16 2 -> PCM 22050 16 2"}},
    };
    for (const Case& c : cases) {
        const WAVEFORMATEX* pwfxSrc = reinterpret_cast<const WAVEFORMATEX*>(c.source.data());
        const WAVEFORMATEX* pwfxDst = reinterpret_cast<const WAVEFORMATEX*>(c.target.data());
        SCOPED_TRACE(Name(pwfxSrc) + " to " + Name(pwfxDst));
        CPieceStream source(Ramp16(100, 1), 4096);
        CFormatConverter conv(pwfxSrc, pwfxDst, &source, FALSE);
        EXPECT_TRUE(conv.IsOpen());
        EXPECT_EQ(Plan(conv), c.stages);
        EXPECT_EQ(conv.GetStageCount(), (int)c.stages.size());
        EXPECT_EQ(conv.m_bOwnsLast, c.stages.empty() ? FALSE : TRUE);
    }
}

TEST(ConverterPlan, NinetySixKilohertzConvertsAtItsRealRate)
{
    // One second of 96 kHz stereo to 22050 Hz mono: the length and the
    // delivered bytes both say one second.
    WAVEFORMATEX wfxSrc, wfxDst;
    InitPcmFormat(&wfxSrc, 96000, 16, 2);
    InitPcmFormat(&wfxDst, 22050, 16, 1);
    CFormatConverter conv(&wfxSrc, &wfxDst, new CPieceStream(Ramp16(96000, 2), 0xFFFFFFFF), TRUE);
    ASSERT_TRUE(conv.IsOpen());
    EXPECT_EQ(conv.GetLength(), 44100u);
    std::vector<BYTE> out = ReadAll(conv, 8192);
    EXPECT_NEAR((double)out.size(), 44100.0, 64.0);
}

TEST(ConverterPlan, BlocksLongerThanAQuarterSecondStillConvert)
{
    // IMA ADPCM at 8 kHz in 1024-byte blocks: a quarter second of it is
    // about 1003 bytes, less than one block.
    std::vector<BYTE> ima = MakeImaAdpcmFormat(8000, 1);
    WAVEFORMATEX* pwfxIma = reinterpret_cast<WAVEFORMATEX*>(ima.data());
    const WORD wSamples = (1024 - 4) * 2 + 1;
    pwfxIma->nBlockAlign = 1024;
    pwfxIma->nAvgBytesPerSec = 8000 * 1024 / wSamples;
    ima[18] = (BYTE)wSamples;
    ima[19] = (BYTE)(wSamples >> 8);
    ASSERT_LT(pwfxIma->nAvgBytesPerSec / 4, 1024u);
    WAVEFORMATEX wfxPcm;
    InitPcmFormat(&wfxPcm, 8000, 16, 1);

    CFormatConverter encode(&wfxPcm, pwfxIma, new CPieceStream(Ramp16(wSamples * 3, 1), 0xFFFFFFFF), TRUE);
    ASSERT_TRUE(encode.IsOpen());
    std::vector<BYTE> blocks = ReadAll(encode, 4096);
    ASSERT_EQ(blocks.size(), 3u * 1024u);

    CFormatConverter decode(pwfxIma, &wfxPcm, new CPieceStream(blocks, 0xFFFFFFFF), TRUE);
    ASSERT_TRUE(decode.IsOpen());
    auto* pStage = dynamic_cast<CAcmStream*>(decode.m_pLast);
    ASSERT_NE(pStage, nullptr);
    EXPECT_GE(pStage->m_cbSrcBuffer, 1024u);
    EXPECT_EQ(ReadAll(decode, 1000).size(), 3u * wSamples * 2);
}

} // namespace

namespace {

TEST(ConverterPlan, SeekLandsOnASourceBlock)
{
    // Seeking a decoding stage moves its source to a whole block; once the
    // pending output is read, what follows is that block's audio.
    std::vector<BYTE> ima = MakeImaAdpcmFormat(22050, 1);
    const WAVEFORMATEX* pwfxIma = reinterpret_cast<const WAVEFORMATEX*>(ima.data());
    WAVEFORMATEX wfxPcm;
    InitPcmFormat(&wfxPcm, 22050, 16, 1);
    CFormatConverter encode(&wfxPcm, pwfxIma, new CPieceStream(Ramp16(22050, 1), 0xFFFFFFFF), TRUE);
    std::vector<BYTE> blocks = ReadAll(encode, 4096);
    ASSERT_GT(blocks.size(), 8u * pwfxIma->nBlockAlign);

    CPieceStream* pSource = new CPieceStream(blocks, 0xFFFFFFFF);
    CFormatConverter decode(pwfxIma, &wfxPcm, pSource, TRUE);
    std::vector<BYTE> whole = ReadAll(decode, 4096);
    const DWORD cbPerBlock = (whole.size() / (blocks.size() / pwfxIma->nBlockAlign));
    for (LONG lTarget : {0L, 1L, 10000L, 40000L}) {
        SCOPED_TRACE(lTarget);
        DWORD dwAt = decode.Seek(lTarget, STREAM_SEEK_SET);
        EXPECT_EQ(pSource->m_dwPos % pwfxIma->nBlockAlign, 0u);
        EXPECT_LE(dwAt, (DWORD)lTarget);
        DWORD dwBlock = pSource->m_dwPos / pwfxIma->nBlockAlign;
        std::vector<BYTE> rest = ReadAll(decode, 777);
        ASSERT_EQ(rest.size(), whole.size() - dwBlock * cbPerBlock);
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), whole.begin() + dwBlock * cbPerBlock));
    }
}

} // namespace
