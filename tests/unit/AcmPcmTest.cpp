#include "AcmTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct SampleCase
{
    const char* pszName;
    WAVEFORMATEX wfxSrc;
    std::vector<BYTE> input;
    WAVEFORMATEX wfxDst;
    std::vector<BYTE> expected;
};

std::vector<BYTE> Le16(std::initializer_list<int> values)
{
    std::vector<BYTE> bytes;
    for (int v : values) {
        bytes.push_back(static_cast<BYTE>(v));
        bytes.push_back(static_cast<BYTE>(v >> 8));
    }
    return bytes;
}

std::vector<BYTE> Floats(std::initializer_list<float> values)
{
    return ToBytes(std::vector<float>(values));
}

TEST(AcmPcm, SampleLayoutsConvertByTable)
{
    const WAVEFORMATEX u8 = PcmFormat(WAVE_FORMAT_PCM, 8000, 8, 1);
    const WAVEFORMATEX s16 = PcmFormat(WAVE_FORMAT_PCM, 8000, 16, 1);
    const WAVEFORMATEX s24 = PcmFormat(WAVE_FORMAT_PCM, 8000, 24, 1);
    const WAVEFORMATEX s32 = PcmFormat(WAVE_FORMAT_PCM, 8000, 32, 1);
    const WAVEFORMATEX f32 = PcmFormat(WAVE_FORMAT_IEEE_FLOAT, 8000, 32, 1);
    const SampleCase cases[] = {
        {"8 to 16", u8, {0x00, 0x80, 0xFF, 0x81}, s16, Le16({-32768, 0, 32512, 256})},
        // Rounded to nearest, not truncated; the top clips at 255.
        {"16 to 8", s16, Le16({-32768, 0, 32767, 127, 129, -129}), u8, {0x00, 0x80, 0xFF, 0x80, 0x81, 0x7F}},
        {"16 to 24", s16, Le16({-32768, 1, 32767}), s24, {0x00, 0x00, 0x80, 0x00, 0x01, 0x00, 0x00, 0xFF, 0x7F}},
        {"24 to 16 rounds and clips", s24, {0xC0, 0x00, 0x00, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}, s16,
         Le16({1, 32767, -32768})},
        {"32 to 16", s32, {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F}, s16, Le16({-32768, 32767})},
        {"16 to 32", s16, Le16({-2, 32767}), s32, {0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0xFF, 0x7F}},
        {"float to 16 clips", f32, Floats({1.0f, -1.0f, 0.5f, 2.0f, -3.0f}), s16,
         Le16({32767, -32768, 16384, 32767, -32768})},
        {"16 to float", s16, Le16({-32768, 16384}), f32, Floats({-1.0f, 0.5f})},
        {"float to 8", f32, Floats({-1.0f, 0.0f, 0.99f}), u8, {0x00, 0x80, 0xFF}},
        // A damaged float file: not-a-number is silence, infinities clip.
        {"float specials to 16", f32, Floats({NAN, INFINITY, -INFINITY}), s16, Le16({0, 32767, -32768})},
        {"float specials to 32", f32, Floats({NAN, INFINITY, -INFINITY}), s32,
         {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80}},
    };
    for (const SampleCase& c : cases) {
        std::vector<BYTE> output;
        ASSERT_EQ(ConvertAll(&c.wfxSrc, &c.wfxDst, c.input, 64, output), MMSYSERR_NOERROR) << c.pszName;
        EXPECT_EQ(output, c.expected) << c.pszName;
    }
}

TEST(AcmPcm, SixteenBitSurvivesEveryWiderLayoutBitForBit)
{
    std::vector<int16_t> all;
    for (int v = -32768; v <= 32767; v++)
        all.push_back(static_cast<int16_t>(v));
    const WAVEFORMATEX s16 = Pcm16(44100, 2);
    for (WAVEFORMATEX wide : {PcmFormat(WAVE_FORMAT_PCM, 44100, 24, 2), PcmFormat(WAVE_FORMAT_PCM, 44100, 32, 2),
                              PcmFormat(WAVE_FORMAT_IEEE_FLOAT, 44100, 32, 2)}) {
        std::vector<BYTE> widened, back;
        ASSERT_EQ(ConvertAll(&s16, &wide, ToBytes(all), 11025 * 4, widened), MMSYSERR_NOERROR);
        ASSERT_EQ(ConvertAll(&wide, &s16, widened, 11025 * wide.nBlockAlign, back), MMSYSERR_NOERROR);
        EXPECT_EQ(FromBytes<int16_t>(back), all) << wide.wFormatTag << "/" << wide.wBitsPerSample;
    }
}

struct MixCase
{
    WORD nSrc, nDst;
    std::vector<float> frame;
    std::vector<float> expected;
};

TEST(AcmPcm, ChannelsFoldAndSpreadByTable)
{
    const float k = 0.70710678f;
    const float kSum6 = 1 + k + k; // front, centre, back feed each side
    const MixCase cases[] = {
        {1, 2, {0.5f}, {0.5f, 0.5f}},
        {2, 1, {0.5f, -0.25f}, {0.125f}},
        {2, 2, {0.5f, -0.25f}, {0.5f, -0.25f}},
        // 5.1 in WAVE order FL FR FC LFE BL BR: the LFE is left out.
        {6, 2, {0.3f, 0.0f, 0.2f, 0.9f, 0.1f, 0.0f}, {(0.3f + k * 0.2f + k * 0.1f) / kSum6, (k * 0.2f) / kSum6}},
        // Quad is FL FR BL BR.
        {4, 1, {0.4f, 0.4f, 0.4f, 0.4f}, {0.4f}},
    };
    for (const MixCase& c : cases) {
        WAVEFORMATEX src = PcmFormat(WAVE_FORMAT_IEEE_FLOAT, 8000, 32, c.nSrc);
        WAVEFORMATEX dst = PcmFormat(WAVE_FORMAT_IEEE_FLOAT, 8000, 32, c.nDst);
        std::vector<BYTE> output;
        ASSERT_EQ(ConvertAll(&src, &dst, ToBytes(c.frame), 1024, output), MMSYSERR_NOERROR) << c.nSrc;
        std::vector<float> got = FromBytes<float>(output);
        ASSERT_EQ(got.size(), c.expected.size()) << c.nSrc << " to " << c.nDst;
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], c.expected[i], 1e-6) << c.nSrc << " to " << c.nDst << " #" << i;
    }
}

TEST(AcmPcm, FullScaleDownmixDoesNotClip)
{
    WAVEFORMATEX src = Pcm16(48000, 6), dst = Pcm16(48000, 2);
    std::vector<int16_t> frames(6 * 100, 32767);
    std::vector<BYTE> output;
    ASSERT_EQ(ConvertAll(&src, &dst, ToBytes(frames), 1200, output), MMSYSERR_NOERROR);
    for (int16_t s : FromBytes<int16_t>(output))
        EXPECT_GE(s, 32000);
}

TEST(AcmPcm, NonsenseAndUnsupportedPairsDoNotOpen)
{
    WAVEFORMATEX good = Pcm16(22050, 2);
    WAVEFORMATEX noChannels = good, badAlign = good, oddBits = good, shortFloat = good, upmix = Pcm16(22050, 6);
    noChannels.nChannels = 0;
    badAlign.nBlockAlign = 3;
    oddBits.wBitsPerSample = 12;
    shortFloat.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    WAVEFORMATEX mono = Pcm16(22050, 1);
    struct
    {
        const WAVEFORMATEX* pSrc;
        const WAVEFORMATEX* pDst;
    } pairs[] = {{&noChannels, &good}, {&good, &noChannels}, {&badAlign, &good}, {&oddBits, &good},
                 {&shortFloat, &good}, {&mono, &upmix}};
    for (auto& p : pairs) {
        HACMSTREAM has = reinterpret_cast<HACMSTREAM>(1);
        EXPECT_EQ(acmStreamOpen(&has, nullptr, p.pSrc, p.pDst, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
        EXPECT_EQ(has, nullptr);
    }
    HACMSTREAM has = nullptr;
    EXPECT_EQ(acmStreamOpen(&has, nullptr, nullptr, &good, nullptr, 0, 0, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &good, &good, nullptr, 0, 0, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(acmStreamOpen(&has, nullptr, &good, &good, nullptr, 0, 0, 0x100), MMSYSERR_INVALFLAG);
}

TEST(AcmPcm, ExtensibleRecordsAreReadAsTheirSubFormat)
{
    // 24-bit stereo in an extensible record, as recording programs write it.
    std::vector<BYTE> record(18 + 22, 0);
    WAVEFORMATEX head = PcmFormat(0xFFFE, 48000, 24, 2);
    head.cbSize = 22;
    std::memcpy(record.data(), &head, 18);
    record[18] = 24;                 // valid bits
    record[20] = 3;                  // channel mask FL|FR
    record[24] = WAVE_FORMAT_PCM;    // sub-format GUID, first word
    WAVEFORMATEX dst = Pcm16(48000, 2);
    std::vector<BYTE> input = {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0}, output;
    ASSERT_EQ(ConvertAll(AsFormat(record), &dst, input, 600, output), MMSYSERR_NOERROR);
    EXPECT_EQ(FromBytes<int16_t>(output), (std::vector<int16_t>{16384, -16384}));
}

// The header protocol the pipeline follows, and what happens when it is not.
class AcmHeader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(acmStreamOpen(&m_has, nullptr, &m_wfxSrc, &m_wfxDst, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
        m_ash.cbStruct = 84;
        m_ash.pbSrc = m_src;
        m_ash.cbSrcLength = sizeof(m_src);
        m_ash.pbDst = m_dst;
        m_ash.cbDstLength = sizeof(m_dst);
    }
    void TearDown() override
    {
        if (m_has)
            acmStreamClose(m_has, 0);
    }

    WAVEFORMATEX m_wfxSrc = Pcm16(8000, 2);
    WAVEFORMATEX m_wfxDst = Pcm16(8000, 1);
    HACMSTREAM m_has = nullptr;
    BYTE m_src[64] = {};
    BYTE m_dst[32] = {};
    ACMSTREAMHEADER m_ash = {};
};

TEST_F(AcmHeader, ConvertNeedsAPreparedHeader)
{
    EXPECT_EQ(acmStreamConvert(m_has, &m_ash, ACM_STREAMCONVERTF_BLOCKALIGN), ACMERR_UNPREPARED);
    EXPECT_EQ(acmStreamUnprepareHeader(m_has, &m_ash, 0), ACMERR_UNPREPARED);
    ASSERT_EQ(acmStreamPrepareHeader(m_has, &m_ash, 0), MMSYSERR_NOERROR);
    EXPECT_TRUE(m_ash.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED);
    EXPECT_EQ(acmStreamConvert(m_has, &m_ash, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
    EXPECT_TRUE(m_ash.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE);
    EXPECT_EQ(acmStreamUnprepareHeader(m_has, &m_ash, 0), MMSYSERR_NOERROR);
    EXPECT_FALSE(m_ash.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED);
}

TEST_F(AcmHeader, LengthsBeyondThePreparedOnesAreRefused)
{
    m_ash.cbSrcLength = 32;
    ASSERT_EQ(acmStreamPrepareHeader(m_has, &m_ash, 0), MMSYSERR_NOERROR);
    m_ash.cbSrcLength = 64;
    EXPECT_EQ(acmStreamConvert(m_has, &m_ash, 0), MMSYSERR_INVALPARAM);
    // Unprepare wants the prepared lengths back.
    EXPECT_EQ(acmStreamUnprepareHeader(m_has, &m_ash, 0), MMSYSERR_INVALPARAM);
    m_ash.cbSrcLength = 32;
    EXPECT_EQ(acmStreamUnprepareHeader(m_has, &m_ash, 0), MMSYSERR_NOERROR);
}

TEST_F(AcmHeader, WholeBlocksOnlyUnlessFinal)
{
    ASSERT_EQ(acmStreamPrepareHeader(m_has, &m_ash, 0), MMSYSERR_NOERROR);
    m_ash.cbSrcLength = 10; // two and a half frames
    ASSERT_EQ(acmStreamConvert(m_has, &m_ash, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
    EXPECT_EQ(m_ash.cbSrcLengthUsed, 8u);
    EXPECT_EQ(m_ash.cbDstLengthUsed, 4u);
    // The final piece takes everything; half a frame makes no sample.
    ASSERT_EQ(acmStreamConvert(m_has, &m_ash, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(m_ash.cbSrcLengthUsed, 10u);
    EXPECT_EQ(m_ash.cbDstLengthUsed, 4u);
    // A small output buffer limits the input taken.
    m_ash.cbSrcLength = 64;
    m_ash.cbDstLength = 6;
    ASSERT_EQ(acmStreamConvert(m_has, &m_ash, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
    EXPECT_EQ(m_ash.cbSrcLengthUsed, 12u);
    EXPECT_EQ(m_ash.cbDstLengthUsed, 6u);
    m_ash.cbDstLength = sizeof(m_dst);
}

TEST_F(AcmHeader, SizesAreWholeBlocks)
{
    DWORD cb = 0;
    EXPECT_EQ(acmStreamSize(m_has, 10, &cb, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_EQ(cb, 6u); // the partial frame still has its place
    EXPECT_EQ(acmStreamSize(m_has, 7, &cb, ACM_STREAMSIZEF_DESTINATION), MMSYSERR_NOERROR);
    EXPECT_EQ(cb, 12u);
    EXPECT_EQ(acmStreamSize(m_has, 7, &cb, 5), MMSYSERR_INVALFLAG);
    EXPECT_EQ(acmStreamSize(m_has, 7, nullptr, 0), MMSYSERR_INVALPARAM);
}

TEST_F(AcmHeader, ClosedAndMadeUpHandlesAreRefused)
{
    HACMSTREAM hasClosed = m_has;
    ASSERT_EQ(acmStreamClose(m_has, 0), MMSYSERR_NOERROR);
    m_has = nullptr;
    DWORD cb = 0;
    int nOnStack = 0;
    for (HACMSTREAM has : {hasClosed, static_cast<HACMSTREAM>(nullptr), reinterpret_cast<HACMSTREAM>(&nOnStack)}) {
        EXPECT_EQ(acmStreamSize(has, 4, &cb, 0), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(acmStreamPrepareHeader(has, &m_ash, 0), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(acmStreamConvert(has, &m_ash, 0), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(acmStreamClose(has, 0), MMSYSERR_INVALHANDLE);
    }
}

TEST(AcmPcm, ChunkingDoesNotChangeTheResult)
{
    WAVEFORMATEX src = PcmFormat(WAVE_FORMAT_PCM, 11025, 24, 2), dst = PcmFormat(WAVE_FORMAT_PCM, 11025, 8, 1);
    std::vector<BYTE> input(6 * 1000 + 5);
    for (size_t i = 0; i < input.size(); i++)
        input[i] = static_cast<BYTE>(i * 37 + (i >> 3));
    std::vector<BYTE> whole, pieces;
    ASSERT_EQ(ConvertAll(&src, &dst, input, 8192, whole), MMSYSERR_NOERROR);
    ASSERT_EQ(ConvertAll(&src, &dst, input, 7, pieces), MMSYSERR_NOERROR);
    EXPECT_EQ(whole.size(), 1000u);
    EXPECT_EQ(whole, pieces);
}

} // namespace
