// The render at the rate asked for: a 22,050 Hz export of 22,050 Hz sounds
// is the same to the bit as the program made it before it mixed at other
// rates (the hashes below were taken from that program's output), and a
// user's 48 kHz hat keeps its top end in a render at 48 and 44.1 kHz.
#include "CodecTestFiles.h"
#include "TestFiles.h"
#include "model/PatternFile.h"
#include "model/PatternRender.h"
#include "sound/BuiltInSamples.h"
#include "sound/RowSound.h"
#include "wave/WaveFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint64_t Fnv1a(const void* p, size_t cb)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < cb; i++) {
        h ^= static_cast<const unsigned char*>(p)[i];
        h *= 1099511628211ull;
    }
    return h;
}

void PutLe(std::vector<BYTE>& v, uint32_t n, int cb)
{
    for (int i = 0; i < cb; i++)
        v.push_back((BYTE)(n >> (8 * i)));
}

// A RIFF/WAVE of 16-bit PCM samples.
std::vector<BYTE> Wave16(DWORD nRate, WORD nChannels, const std::vector<short>& samples)
{
    std::vector<BYTE> v = {'R', 'I', 'F', 'F'};
    const uint32_t cbData = (uint32_t)samples.size() * 2;
    PutLe(v, 36 + cbData, 4);
    for (char c : std::string("WAVEfmt "))
        v.push_back((BYTE)c);
    PutLe(v, 16, 4);
    PutLe(v, 1, 2);
    PutLe(v, nChannels, 2);
    PutLe(v, nRate, 4);
    PutLe(v, nRate * nChannels * 2, 4);
    PutLe(v, nChannels * 2, 2);
    PutLe(v, 16, 2);
    for (char c : std::string("data"))
        v.push_back((BYTE)c);
    PutLe(v, cbData, 4);
    for (short s : samples)
        PutLe(v, (uint16_t)s, 2);
    return v;
}

// The bytes of the file's "data" chunk.
std::vector<BYTE> DataChunk(const std::vector<unsigned char>& file)
{
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t cb = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | (uint32_t)file[at + 7] << 24;
        if (std::memcmp(&file[at], "data", 4) == 0 && at + 8 + cb <= file.size())
            return std::vector<BYTE>(file.begin() + at + 8, file.begin() + at + 8 + cb);
        at += 8 + cb + (cb & 1);
    }
    return {};
}

// The built-in drums on every row, nothing set to play.
PatternData DrumPattern(LONG nBars, LONG nStepPeriod)
{
    PatternData data;
    data.nBars = nBars;
    data.nStepPeriod = nStepPeriod;
    data.nSpeedDivisor = 1;
    SetBuiltInSounds(data);
    return data;
}

// Every built-in drum, most rows hitting, some at once loud enough for the
// limiter to act, levels and pans of every kind, and two rows with the
// user's own sound at 22,050 Hz (a stereo chirp and a mono burst).
PatternData MixedPattern()
{
    PatternData data = DrumPattern(2, 137);
    for (int r = 0; r < ROW_COUNT; r++) {
        data.rows[r].nVolumePos = 1 + r % 4;
        data.rows[r].nPanPos = r % 5;
        for (int s = 0; s < 16; s++)
            data.nGrid[r][s] = (s * 7 + r * 3) % 5 == 0 || s == 0;
    }
    std::vector<short> chirp;
    for (int i = 0; i < 9000; i++) {
        double t = i / 22050.0;
        double v = std::sin(2 * M_PI * (300 + 4000 * t) * t) * std::exp(-3 * t);
        chirp.push_back((short)std::lrint(20000 * v));
        chirp.push_back((short)std::lrint(-12000 * v));
    }
    data.rows[3].strResource.clear();
    data.rows[3].waveImage = Wave16(22050, 2, chirp);
    std::vector<short> burst;
    uint32_t x = 12345;
    for (int i = 0; i < 3000; i++) {
        x = x * 1103515245 + 12345;
        burst.push_back((short)((int)(x >> 16) % 30000 * (3000 - i) / 3000));
    }
    data.rows[11].strResource.clear();
    data.rows[11].waveImage = Wave16(22050, 1, burst);
    return data;
}

// The level of what lies between dHz and dTop in the first n samples
// (zero-padded to a power of two), in dB against a full-scale sine: RMS
// over those samples.
double LevelAboveDb(const std::vector<double>& x, size_t n, double dRate, double dHz, double dTop = 1e9)
{
    size_t nFft = 1;
    while (nFft < n)
        nFft <<= 1;
    std::vector<std::complex<double>> a(nFft);
    for (size_t i = 0; i < n && i < x.size(); i++)
        a[i] = x[i];
    for (size_t i = 1, j = 0; i < nFft; i++) {
        size_t bit = nFft >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= nFft; len <<= 1) {
        std::complex<double> w = std::polar(1.0, -2 * M_PI / len);
        for (size_t i = 0; i < nFft; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; k++, wk *= w) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    // Parseval: the mean square of the band, both halves of the spectrum.
    double dSum = 0;
    for (size_t k = 1; k < nFft / 2; k++)
        if (k * dRate / nFft > dHz && k * dRate / nFft < dTop)
            dSum += 2 * std::norm(a[k]);
    double dMeanSquare = dSum / ((double)nFft * n);
    return 10 * std::log10(std::max(dMeanSquare, 1e-30) / (32768.0 * 32768.0 / 2));
}

// Exports the pattern nLoops times as 16-bit stereo PCM at dwRate.
bool ExportPcm16(const PatternData& data, const std::string& strPath, DWORD dwRate, int nLoops, std::string& strError)
{
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, dwRate, 16, 2);
    ExportRequest request;
    request.pData = &data;
    request.pszPath = strPath.c_str();
    request.pwfxOut = &wfx;
    request.nLoops = nLoops;
    return ExportPattern(request, strError);
}

// The samples of a row's image on the 16-bit scale: 16- or 24-bit PCM.
std::vector<double> RowSamples(const std::vector<BYTE>& image)
{
    std::vector<double> out;
    WORD wBits = image[34] | image[35] << 8;
    size_t at = 36;
    uint32_t cb = image[at + 4] | image[at + 5] << 8 | image[at + 6] << 16 | (uint32_t)image[at + 7] << 24;
    const BYTE* p = &image[at + 8];
    for (uint32_t i = 0; i + wBits / 8 <= cb; i += wBits / 8) {
        if (wBits == 24)
            out.push_back((p[i] | p[i + 1] << 8 | (signed char)p[i + 2] << 16) / 256.0);
        else
            out.push_back((short)(p[i] | p[i + 1] << 8));
    }
    return out;
}

} // namespace

TEST(RenderRate, AFortyEightKilohertzFlacHatKeepsItsTopEnd)
{
    REQUIRE_SOX();
    CScratchDir dir;
    // A closed hat: noise above 6 kHz, 0.15 s, dying away; a fixed seed.
    ASSERT_TRUE(Sox("-R -n -r 48000 -b 24 -c 1 '" + dir / "hat.flac" +
                    "' synth 0.15 whitenoise highpass 6000 highpass 6000 fade 0 0.15 0.12 vol 0.9"));
    RowSound sound;
    std::string strError;
    ASSERT_EQ(MakeRowSound((dir / "hat.flac").c_str(), sound, strError), ROWSOUND_OK) << strError;
    const std::vector<double> source = RowSamples(sound.image);
    ASSERT_EQ(source.size(), 7200u);
    const double dSource = LevelAboveDb(source, 7200, 48000, 11500);
    // Up to 20 kHz, which 44.1 kHz holds too.
    const double dSourceTo20k = LevelAboveDb(source, 7200, 48000, 11500, 20000);

    // The hat alone on its row, at full volume in the middle: the mix is the hat.
    PatternData data = DrumPattern(1, 250);
    data.rows[0].strResource.clear();
    data.rows[0].strName = sound.strName;
    data.rows[0].waveImage = sound.image;
    data.nGrid[0][0] = 1;
    struct Case
    {
        DWORD dwRate;
        double dLevel, dTo20k;
    } cases[] = {{48000, 0, 0}, {44100, 0, 0}, {22050, 0, 0}};
    for (Case& c : cases) {
        std::vector<short> pass;
        ASSERT_TRUE(RenderPatternPass(data, c.dwRate, pass, strError)) << strError;
        std::vector<double> left;
        for (size_t i = 0; i < pass.size(); i += 2)
            left.push_back(pass[i]);
        // The hat's length at this rate.
        c.dLevel = LevelAboveDb(left, 7200 * c.dwRate / 48000, c.dwRate, 11500);
        c.dTo20k = LevelAboveDb(left, 7200 * c.dwRate / 48000, c.dwRate, 11500, 20000);
    }
    printf("level above 11.5 kHz: source %.2f dBFS; render at 48 kHz %.2f, at 44.1 kHz %.2f, at 22.05 kHz %.1f\n"
           "level from 11.5 to 20 kHz: source %.2f dBFS; render at 48 kHz %.2f, at 44.1 kHz %.2f\n",
           dSource, cases[0].dLevel, cases[1].dLevel, cases[2].dLevel, dSourceTo20k, cases[0].dTo20k,
           cases[1].dTo20k);
    EXPECT_GT(dSource, -30.0) << "the hat has a top end to keep";
    EXPECT_NEAR(cases[0].dLevel, dSource, 0.1) << "at its own rate the hat plays as it is";
    EXPECT_NEAR(cases[1].dTo20k, dSourceTo20k, 1.0) << "resampled once, it keeps its top end";
    EXPECT_LT(cases[2].dLevel, -100.0) << "at 22,050 Hz nothing lies above 11,025 Hz";
}

TEST(RenderRate, A22050ExportOf22050SoundsIsBitIdenticalToBefore)
{
    const PatternData data = MixedPattern();
    std::vector<short> pass;
    std::string strError;
    ASSERT_TRUE(RenderPatternPass(data, BUILTIN_SAMPLE_RATE, pass, strError)) << strError;
    EXPECT_EQ(pass.size(), 2u * 48334);
    int nPeak = 0;
    for (short v : pass)
        nPeak = std::max(nPeak, std::abs((int)v));
    EXPECT_EQ(nPeak, 30801) << "the limiter acts on the loudest steps";
    EXPECT_EQ(Fnv1a(pass.data(), pass.size() * 2), 0x7944632ec2f870daull) << std::hex << Fnv1a(pass.data(), pass.size() * 2);

    testsupport::CScratchDir dir("renderrate");
    const std::string strPath = dir / "two loops.wav";
    ASSERT_TRUE(ExportPcm16(data, strPath, 22050, 2, strError)) << strError;
    std::vector<BYTE> bytes = DataChunk(testsupport::Slurp(strPath));
    EXPECT_EQ(bytes.size(), 2u * 48334 * 4);
    EXPECT_EQ(Fnv1a(bytes.data(), bytes.size()), 0x4396f7ee7a154a77ull) << std::hex << Fnv1a(bytes.data(), bytes.size());
}

// Rates past 65,535 Hz: the render and the file are at the rate asked for,
// not at what 16 bits of it leave (22,664 and 30,464 Hz).
TEST(RenderRate, An88200Or96000ExportIsAtThatRate)
{
    const PatternData data = MixedPattern();
    testsupport::CScratchDir dir("renderhigh");
    for (DWORD dwRate : {88200u, 96000u}) {
        SCOPED_TRACE(testing::Message() << dwRate << " Hz");
        const WAVEFORMATEX wfxRender = GetRenderFormat(dwRate);
        EXPECT_EQ(wfxRender.nSamplesPerSec, dwRate);
        EXPECT_EQ(wfxRender.nAvgBytesPerSec, dwRate * wfxRender.nBlockAlign);
        std::vector<short> pass;
        std::string strError;
        ASSERT_TRUE(RenderPatternPass(data, dwRate, pass, strError)) << strError;
        EXPECT_EQ(pass.size(), 2u * GetPassFrames(data, dwRate));

        const std::string strPath = dir / (std::to_string(dwRate) + ".wav");
        ASSERT_TRUE(ExportPcm16(data, strPath, dwRate, 1, strError)) << strError;
        const std::vector<unsigned char> file = testsupport::Slurp(strPath);
        ASSERT_GE(file.size(), 44u);
        auto le32 = [&file](size_t at) {
            return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | (uint32_t)file[at + 3] << 24;
        };
        EXPECT_EQ(le32(24), dwRate) << "the header's rate";
        EXPECT_EQ(le32(28), dwRate * 4) << "the header's byte rate";
        std::vector<BYTE> bytes = DataChunk(file);
        EXPECT_EQ(bytes.size(), (size_t)GetLoopsFrames(data, 1, dwRate) * 4);
        EXPECT_EQ(bytes.size(), pass.size() * 2);
        EXPECT_TRUE(bytes.size() == pass.size() * 2 && std::memcmp(bytes.data(), pass.data(), bytes.size()) == 0)
            << "the file holds the pass as it was mixed";
    }
}
