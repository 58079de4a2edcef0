#include "CodecTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<float> Sine(double dHz, DWORD dwRate, size_t nFrames, WORD nChannels = 1, double dAmp = 0.5)
{
    std::vector<float> samples(nFrames * nChannels);
    for (size_t f = 0; f < nFrames; f++)
        for (WORD c = 0; c < nChannels; c++)
            samples[f * nChannels + c] = static_cast<float>(dAmp * std::sin(2 * M_PI * dHz * f / dwRate));
    return samples;
}

// Error of x against the ideal sine, in dB below the signal, away from the
// ends (where the filter has no signal on one side).
double SineErrorDb(const std::vector<float>& x, double dHz, DWORD dwRate, double dAmp = 0.5)
{
    size_t nSkip = x.size() / 8;
    double dSignal = 0, dNoise = 0;
    for (size_t i = nSkip; i + nSkip < x.size(); i++) {
        double ideal = dAmp * std::sin(2 * M_PI * dHz * i / dwRate);
        dSignal += ideal * ideal;
        dNoise += (x[i] - ideal) * (x[i] - ideal);
    }
    return 10 * std::log10(dSignal / std::max(dNoise, 1e-30));
}

WAVEFORMATEX Float(DWORD dwRate, WORD nChannels)
{
    return PcmFormat(WAVE_FORMAT_IEEE_FLOAT, dwRate, 32, nChannels);
}

struct RatePair
{
    DWORD dwFrom, dwTo;
};

const RatePair g_pairs[] = {
    {44100, 22050}, {22050, 44100}, {48000, 44100}, {44100, 48000}, {8000, 11025},
    {11025, 8000},  {192000, 44100}, {8000, 192000}, {1000, 48000}, {96000, 1000},
};

// The length, the promised sizes and the sound, for each pair: a 0.6-second
// tone well inside both bands comes out as the same tone at the new rate,
// with an error below 16-bit resolution.
TEST(AcmResampler, RatePairsKeepLengthSizeAndTone)
{
    for (const RatePair& p : g_pairs) {
        WAVEFORMATEX src = Float(p.dwFrom, 1), dst = Float(p.dwTo, 1);
        size_t nFrames = p.dwFrom * 6 / 10;
        double dHz = std::min(400.0, std::min(p.dwFrom, p.dwTo) / 5.0);
        std::vector<float> input = Sine(dHz, p.dwFrom, nFrames);
        std::vector<BYTE> output;
        bool bOverran = false;
        ASSERT_EQ(ConvertAll(&src, &dst, ToBytes(input), src.nAvgBytesPerSec / 4, output, &bOverran),
                  MMSYSERR_NOERROR);
        EXPECT_FALSE(bOverran) << p.dwFrom << " to " << p.dwTo;
        std::vector<float> got = FromBytes<float>(output);
        double dExpected = static_cast<double>(nFrames) * p.dwTo / p.dwFrom;
        EXPECT_NEAR(static_cast<double>(got.size()), dExpected, 1.0) << p.dwFrom << " to " << p.dwTo;
        EXPECT_GT(SineErrorDb(got, dHz, p.dwTo), 95.0) << p.dwFrom << " to " << p.dwTo;
    }
}

// Feeding a frame at a time, or in blocks, changes nothing: the same bytes
// come out and no call overruns what acmStreamSize promised, even when the
// filter releases a burst.
TEST(AcmResampler, ChunkingChangesNothing)
{
    for (const RatePair& p : {RatePair{44100, 22050}, RatePair{8000, 48000}, RatePair{48000, 44100}}) {
        WAVEFORMATEX src = Pcm16(p.dwFrom, 2), dst = Pcm16(p.dwTo, 2);
        std::vector<BYTE> input = ToBytes(TestSignal(p.dwFrom / 5, 2, p.dwFrom));
        std::vector<BYTE> whole, small, odd;
        bool bOverran = false;
        ASSERT_EQ(ConvertAll(&src, &dst, input, src.nAvgBytesPerSec / 4, whole, &bOverran), MMSYSERR_NOERROR);
        ASSERT_EQ(ConvertAll(&src, &dst, input, 4, small, &bOverran), MMSYSERR_NOERROR);
        ASSERT_EQ(ConvertAll(&src, &dst, input, 999, odd, &bOverran), MMSYSERR_NOERROR);
        EXPECT_FALSE(bOverran);
        EXPECT_EQ(whole, small) << p.dwFrom << " to " << p.dwTo;
        EXPECT_EQ(whole, odd) << p.dwFrom << " to " << p.dwTo;
    }
}

TEST(AcmResampler, RemovesWhatTheNewRateCannotHold)
{
    // 15 kHz cannot exist at 22,050 Hz: it must be filtered out, not folded
    // down to 7,050 Hz.
    WAVEFORMATEX src = Float(44100, 1), dst = Float(22050, 1);
    std::vector<BYTE> output;
    ASSERT_EQ(ConvertAll(&src, &dst, ToBytes(Sine(15000, 44100, 44100)), 11025 * 4, output), MMSYSERR_NOERROR);
    std::vector<float> got = FromBytes<float>(output);
    double dPeak = 0;
    for (size_t i = got.size() / 8; i < got.size() * 7 / 8; i++)
        dPeak = std::max(dPeak, std::fabs(static_cast<double>(got[i])));
    EXPECT_LT(20 * std::log10(dPeak / 0.5 + 1e-30), -120.0);
}

TEST(AcmResampler, AfterTheFinalPieceTheStreamStartsAfresh)
{
    WAVEFORMATEX src = Pcm16(22050, 1), dst = Pcm16(8000, 1);
    std::vector<BYTE> input = ToBytes(TestSignal(3000, 1, 22050));
    HACMSTREAM has = nullptr;
    ASSERT_EQ(acmStreamOpen(&has, nullptr, &src, &dst, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    DWORD cbDst = 0;
    ASSERT_EQ(acmStreamSize(has, static_cast<DWORD>(input.size()), &cbDst, ACM_STREAMSIZEF_SOURCE), 0u);
    std::vector<BYTE> out(cbDst);
    ACMSTREAMHEADER ash = {};
    ash.cbStruct = 84;
    ash.pbSrc = input.data();
    ash.cbSrcLength = static_cast<DWORD>(input.size());
    ash.pbDst = out.data();
    ash.cbDstLength = cbDst;
    ASSERT_EQ(acmStreamPrepareHeader(has, &ash, 0), MMSYSERR_NOERROR);
    std::vector<BYTE> first, second;
    for (std::vector<BYTE>* pRun : {&first, &second}) {
        ASSERT_EQ(acmStreamConvert(has, &ash, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(ash.cbSrcLengthUsed, input.size());
        pRun->assign(out.begin(), out.begin() + ash.cbDstLengthUsed);
    }
    EXPECT_EQ(first.size(), 2u * 1088);
    EXPECT_EQ(first, second);
    EXPECT_EQ(acmStreamUnprepareHeader(has, &ash, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(acmStreamClose(has, 0), MMSYSERR_NOERROR);
}

TEST(AcmResampler, RatesOutsideTheRangeDoNotOpen)
{
    for (DWORD dwRate : {999u, 192001u, 0u}) {
        WAVEFORMATEX a = Pcm16(dwRate, 1), b = Pcm16(44100, 1);
        HACMSTREAM has = nullptr;
        EXPECT_EQ(acmStreamOpen(&has, nullptr, &a, &b, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE) << dwRate;
        EXPECT_EQ(acmStreamOpen(&has, nullptr, &b, &a, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE) << dwRate;
    }
}

TEST(AcmResampler, DepthAndChannelsChangeOnTheWay)
{
    WAVEFORMATEX src = Pcm16(44100, 2), dst = PcmFormat(WAVE_FORMAT_PCM, 11025, 8, 1);
    std::vector<float> tone = Sine(500, 44100, 44100 / 2, 2);
    std::vector<int16_t> input(tone.size());
    for (size_t i = 0; i < tone.size(); i++)
        input[i] = static_cast<int16_t>(std::lrint(tone[i] * 32767));
    std::vector<BYTE> output;
    ASSERT_EQ(ConvertAll(&src, &dst, ToBytes(input), 44100, output), MMSYSERR_NOERROR);
    ASSERT_NEAR(static_cast<double>(output.size()), 44100 / 8.0, 1.0);
    std::vector<float> got(output.size());
    for (size_t i = 0; i < got.size(); i++)
        got[i] = (output[i] - 128) / 128.0f;
    EXPECT_GT(SineErrorDb(got, 500, 11025), 35.0); // 8-bit rounding noise
}

// The same resampling as sox's very-high-quality rate effect, to within
// 16-bit rounding (sox's own rate code differs in its last bits).
TEST(AcmResampler, MatchesSoxVeryHighQuality)
{
    REQUIRE_SOX();
    CScratchDir dir;
    std::vector<int16_t> signal = TestSignal(44100 / 2, 2, 44100);
    WAVEFORMATEX src = Pcm16(44100, 2), dst = Pcm16(22050, 2);
    ASSERT_TRUE(WriteWave(dir / "src.wav", FormatBytes(src), ToBytes(signal), 0));
    ASSERT_TRUE(SoxConvert(dir / "src.wav", "-b 16", dir / "sox.wav", "rate -v 22050"));
    std::vector<BYTE> format, soxData, ours;
    ASSERT_TRUE(ReadWave(dir / "sox.wav", format, soxData));
    ASSERT_EQ(ConvertAll(&src, &dst, ToBytes(signal), 44100, ours), MMSYSERR_NOERROR);
    std::vector<int16_t> soxSamples = FromBytes<int16_t>(soxData), ourSamples = FromBytes<int16_t>(ours);
    EXPECT_EQ(ourSamples.size(), soxSamples.size());
    EXPECT_GT(SnrDb(soxSamples, ourSamples), 80.0);
}

} // namespace

namespace {

// Eight channels up by 192 times: the working buffers shrink their steps
// instead of growing to hundreds of megabytes, and every channel keeps its
// own signal.
TEST(AcmResampler, ManyChannelsAtASteepRatio)
{
    WAVEFORMATEX src = Float(1000, 8), dst = Float(192000, 8);
    std::vector<float> input(8 * 500);
    for (size_t f = 0; f < 500; f++)
        for (int c = 0; c < 8; c++)
            input[f * 8 + c] = static_cast<float>(0.1 * (c + 1) * std::sin(2 * M_PI * 100 * f / 1000.0));
    std::vector<BYTE> output;
    ASSERT_EQ(ConvertAll(&src, &dst, ToBytes(input), src.nAvgBytesPerSec / 4, output), MMSYSERR_NOERROR);
    std::vector<float> got = FromBytes<float>(output);
    ASSERT_EQ(got.size(), 8u * 96000);
    for (int c = 0; c < 8; c++) {
        double dPeak = 0;
        for (size_t f = 20000; f < 76000; f++)
            dPeak = std::max(dPeak, std::fabs(static_cast<double>(got[f * 8 + c])));
        EXPECT_NEAR(dPeak, 0.1 * (c + 1), 0.002) << c;
    }
}

} // namespace

namespace {

// One bad sample in a float file stays one bad sample: it does not turn the
// filter's whole span around it into noise or silence.
TEST(AcmResampler, NotANumberDoesNotSpread)
{
    WAVEFORMATEX src = Float(44100, 1), dst = Pcm16(22050, 1);
    std::vector<float> tone = Sine(300, 44100, 44100 / 2);
    tone[11025] = NAN;
    tone[15000] = INFINITY;
    std::vector<BYTE> output;
    ASSERT_EQ(ConvertAll(&src, &dst, ToBytes(tone), 11025 * 4, output), MMSYSERR_NOERROR);
    std::vector<int16_t> got = FromBytes<int16_t>(output);
    ASSERT_EQ(got.size(), 11025u);
    // Around the bad samples the tone goes on (away from the ends).
    size_t nAlive = 0;
    for (size_t i = 5000; i < 9000; i++)
        nAlive += std::abs(got[i]) > 1000;
    EXPECT_GT(nAlive, 3000u);
}

} // namespace
