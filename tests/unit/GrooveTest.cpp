// The groove of a pattern: the exact tempo, swing and the hit levels, in
// the render (which is what Export and the wave tool write) and in the
// file. Hits are found with a one-frame click on a row of its own, so every
// hit's first frame can be read off the render.
#include "TestFiles.h"
#include "model/HitLevels.h"
#include "model/PatternFile.h"
#include "model/PatternRender.h"
#include "sound/BuiltInSamples.h"
#include "wave/LittleEndian.h"
#include "wave/RiffChunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int kClickRow = 5;
// The render at the built-in drums' rate, so the click is mixed as it is.
const DWORD kRate = BUILTIN_SAMPLE_RATE;

// A 16-bit mono wave at the render's rate: one frame of nAmplitude, then
// silence, so a hit shows as one frame in the render.
std::vector<BYTE> ClickWave(short nAmplitude)
{
    std::vector<BYTE> pcm(2 * 64, 0);
    pcm[0] = (BYTE)nAmplitude;
    pcm[1] = (BYTE)(nAmplitude >> 8);
    std::vector<BYTE> fmt;
    PutWord(fmt, 1);
    PutWord(fmt, 1);
    PutDword(fmt, kRate);
    PutDword(fmt, kRate * 2);
    PutWord(fmt, 2);
    PutWord(fmt, 16);
    std::vector<BYTE> body;
    PutDword(body, MAKEFOURCC('W', 'A', 'V', 'E'));
    PutRiffChunk(body, MAKEFOURCC('f', 'm', 't', ' '), fmt.data(), fmt.size());
    PutRiffChunk(body, MAKEFOURCC('d', 'a', 't', 'a'), pcm.data(), pcm.size());
    std::vector<BYTE> image;
    PutDword(image, MAKEFOURCC('R', 'I', 'F', 'F'));
    PutDword(image, (DWORD)body.size());
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

PatternData ClickPattern(LONG nBars, LONG nDivisor, LONG nTempo, short nAmplitude = 10000)
{
    PatternData data;
    data.nBars = nBars;
    data.nSpeedDivisor = nDivisor;
    data.nTempo = nTempo;
    data.nStepPeriod = nTempo ? NearestStepPeriod(nTempo) : 250;
    SetBuiltInSounds(data);
    data.rows[kClickRow].strResource.clear();
    data.rows[kClickRow].waveImage = ClickWave(nAmplitude);
    return data;
}

std::vector<short> RenderPass(const PatternData& data)
{
    std::vector<short> frames;
    std::string strError;
    EXPECT_TRUE(RenderPatternPass(data, kRate, frames, strError)) << strError;
    return frames;
}

// The frames whose left sample is not silent.
std::vector<LONGLONG> SoundingFrames(const std::vector<short>& frames)
{
    std::vector<LONGLONG> at;
    for (size_t f = 0; f < frames.size() / 2; f++)
        if (frames[2 * f] != 0)
            at.push_back((LONGLONG)f);
    return at;
}

// round(x / y), halves up, for x, y > 0.
LONGLONG RoundDiv(__int128 x, __int128 y)
{
    return (LONGLONG)((2 * x + y) / (2 * y));
}

TEST(Groove, EveryTempoHasItsExactPassAndEveryHitItsFrame)
{
    std::vector<LONG> tempos;
    for (LONG n = TEMPO_MIN; n <= TEMPO_MAX; n++)
        tempos.push_back(100 * n); // every knob value
    for (LONG n : {4000, 6667, 9999, 12345, 13000, 18300, 24999, 29999, 30000})
        tempos.push_back(n); // typed ones
    const DWORD nRate = kRate;
    for (LONG nTempo : tempos) {
        for (LONG nDivisor : {1, 2}) {
            SCOPED_TRACE(testing::Message() << FormatTempo(nTempo) << " BPM, divisor " << nDivisor);
            const LONG nBars = nDivisor == 2 ? 4 : 1;
            PatternData data = ClickPattern(nBars, nDivisor, nTempo);
            const int nSteps = 8 * nBars;
            for (int s = 0; s < nSteps; s++)
                data.nGrid[kClickRow][s] = CELL_NORMAL;
            // A pass is round(beats x 60 / BPM x rate) frames.
            const int nBeats = nSteps / (2 * nDivisor);
            const LONGLONG nPass = RoundDiv((__int128)nBeats * 60 * 100 * nRate, nTempo);
            ASSERT_EQ(GetPassFrames(data, nRate), (DWORD)nPass);
            std::vector<short> out = RenderPass(data);
            ASSERT_EQ(out.size(), (size_t)nPass * 2);
            // Step n at round(n x 60 / (BPM x steps per beat) x rate), each
            // from the pass's start.
            std::vector<LONGLONG> want;
            for (int s = 0; s < nSteps; s++)
                want.push_back(RoundDiv((__int128)s * 60 * 100 * nRate, (__int128)nTempo * 2 * nDivisor));
            ASSERT_EQ(SoundingFrames(out), want);
        }
    }
}

// The 16-bit stereo samples of a wave file the export wrote in the render format.
std::vector<short> ReadWaveSamples(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CRiffChunkReader reader(bytes.data() + 12, bytes.size() - 12);
    RiffChunk c;
    while (reader.Next(c) == 1)
        if (c.fcc == MAKEFOURCC('d', 'a', 't', 'a')) {
            std::vector<short> samples(c.cbData / 2);
            std::memcpy(samples.data(), c.pData, samples.size() * 2);
            return samples;
        }
    return {};
}

TEST(Groove, ManyPassesExportedDoNotDrift)
{
    // 64 passes of 4 bars at 130: 1024 beats, 472.615 s, 10,421,169.23
    // frames; each pass on its own rounded frame (the passes are 162,830
    // or 162,831 frames), never 64 times a rounded pass.
    PatternData data = ClickPattern(4, 1, 13000);
    data.nGrid[kClickRow][0] = CELL_NORMAL;
    const int nLoops = 64;
    const std::string strPath = testsupport::ScratchDir("groove") + "/loops.wav";
    ExportRequest request;
    request.pData = &data;
    request.pszPath = strPath.c_str();
    request.nLoops = nLoops;
    const WAVEFORMATEX wfx = GetRenderFormat(kRate);
    request.pwfxOut = &wfx;
    request.nRenderRate = kRate;
    std::string strError;
    ASSERT_TRUE(ExportPattern(request, strError)) << strError;
    std::vector<short> samples = ReadWaveSamples(strPath);
    const double dExact = nLoops * 16 * 60.0 / 130.0 * kRate;
    ASSERT_EQ(samples.size() / 2, (size_t)std::llround(dExact));
    EXPECT_LT(std::fabs((double)(samples.size() / 2) - dExact), 1.0);
    std::vector<LONGLONG> want;
    for (int p = 0; p < nLoops; p++)
        want.push_back(std::llround(p * 16 * 60.0 / 130.0 * kRate));
    EXPECT_EQ(SoundingFrames(samples), want);
    // A pattern with only its period keeps its passes as before: 64 of them.
    PatternData old = ClickPattern(4, 1, 0);
    old.nStepPeriod = 231;
    EXPECT_EQ(GetLoopsFrames(old, nLoops, kRate), 64ull * GetPassFrames(old, kRate));
}

TEST(Groove, TheWaveToolRendersTheGrooveOfAPatternFile)
{
    // A saved pattern at 123.45 BPM with 66 % swing on 16ths, an accent and
    // a ghost note, rendered by `taktwerk-wave render` for 8 passes.
    PatternData data = ClickPattern(4, 2, 12345);
    data.nSwing = 66;
    data.nGrid[kClickRow][0] = CELL_NORMAL;
    data.nGrid[kClickRow][1] = CELL_ACCENT;
    data.nGrid[kClickRow][4] = CELL_GHOST;
    const std::string strDir = testsupport::ScratchDir("groove");
    const std::string strPattern = strDir + "/swing.tkw", strOut = strDir + "/swing.wav";
    std::string strError;
    ASSERT_TRUE(SavePatternFile(strPattern.c_str(), data, strError)) << strError;
    const std::string strTool = TAKTWERK_BINARY_DIR "/src/cli/taktwerk-wave";
    ASSERT_EQ(system(("env -u DISPLAY SDL_AUDIODRIVER=none '" + strTool + "' render '" + strPattern + "' '" + strOut +
                      "' --loops 8 --rate 22050 >/dev/null 2>&1")
                         .c_str()),
              0);
    std::vector<short> samples = ReadWaveSamples(strOut);
    ASSERT_EQ(samples.size() / 2, GetLoopsFrames(data, 8, kRate));
    std::vector<LONGLONG> want;
    for (int p = 0; p < 8; p++)
        for (int s : {0, 1, 4})
            want.push_back((LONGLONG)GetLoopsFrames(data, p, kRate) + GetStepFrame(data, s, kRate));
    ASSERT_EQ(SoundingFrames(samples), want);
    const double dNormal = samples[2 * want[0]];
    EXPECT_NEAR(20 * std::log10(samples[2 * want[1]] / dNormal), 4.0, 0.1);
    EXPECT_NEAR(20 * std::log10(samples[2 * want[2]] / dNormal), -12.0, 0.1);
}

TEST(Groove, AFileWithoutATempoPlaysByItsPeriodAsBefore)
{
    // The step is the period over the divisor in whole ms, rounded once per
    // step from the pass's start, as it always was; swing at 50 % changes
    // nothing.
    for (LONG nPeriod = TEMPO_TIMES_STEP_PERIOD / TEMPO_MAX; nPeriod <= TEMPO_TIMES_STEP_PERIOD / TEMPO_MIN; nPeriod++) {
        for (LONG nDivisor : {1, 2}) {
            PatternData data;
            data.nStepPeriod = nPeriod;
            data.nSpeedDivisor = nDivisor;
            data.nBars = 4;
            for (LONG nNote : {8, 16}) {
                data.nSwingNote = nNote;
                const LONGLONG nInterval = nPeriod / nDivisor;
                for (int s = 0; s <= 32; s += 1)
                    ASSERT_EQ(GetStepFrame(data, s, kRate), (DWORD)RoundDiv((__int128)s * nInterval * kRate, 1000))
                        << nPeriod << " ms, divisor " << nDivisor << ", step " << s;
                ASSERT_EQ(GetPassFrames(data, kRate), (DWORD)RoundDiv((__int128)32 * nInterval * kRate, 1000));
            }
        }
    }
    // And the render at 50 % is the render without swing, sample for sample.
    PatternData straight = ClickPattern(4, 2, 0);
    straight.nStepPeriod = 187;
    for (int s = 0; s < 32; s += 3)
        straight.nGrid[kClickRow][s] = straight.nGrid[0][s] = CELL_NORMAL;
    PatternData fifty = straight;
    fifty.nSwingNote = 8;
    EXPECT_EQ(RenderPass(straight), RenderPass(fifty));
}

TEST(Groove, SwingPutsTheOffbeatAtItsShareOfThePair)
{
    struct Case
    {
        LONG nDivisor, nNote; // sixteenth steps swung as 16ths or 8ths, eighth steps as 8ths
        int nPairSteps;
    } const cases[] = {{2, 16, 2}, {2, 8, 4}, {1, 8, 2}};
    const DWORD nRate = kRate;
    const LONG nTempo = 12345;
    for (const Case& c : cases) {
        for (LONG nSwing : {50, 54, 66, 75}) {
            SCOPED_TRACE(testing::Message() << nSwing << " % on " << c.nNote << "ths, divisor " << c.nDivisor);
            PatternData data = ClickPattern(c.nDivisor == 2 ? 4 : 1, c.nDivisor, nTempo);
            data.nSwing = nSwing;
            data.nSwingNote = c.nNote;
            const int nSteps = 8 * data.nBars;
            // The offbeat of every pair, alone on the row.
            for (int s = c.nPairSteps / 2; s < nSteps; s += c.nPairSteps)
                data.nGrid[kClickRow][s] = CELL_NORMAL;
            std::vector<LONGLONG> want;
            // Pair k starts at k x pair; its offbeat swing % of a pair later.
            const __int128 nStepDen = (__int128)nTempo * 2 * c.nDivisor; // a step is 6000 x rate / this frames
            for (int k = 0; k < nSteps / c.nPairSteps; k++)
                want.push_back(RoundDiv(((__int128)k * 100 + nSwing) * c.nPairSteps * 6000 * nRate, nStepDen * 100));
            std::vector<short> out = RenderPass(data);
            ASSERT_EQ(SoundingFrames(out), want);
            if (nSwing == 66 && c.nNote == 16)
                printf("swing 66 %% on 16ths at %s BPM: offbeat %lld frames after its pair's start (straight %lld)\n",
                       FormatTempo(nTempo).c_str(), want[0], RoundDiv((__int128)6000 * nRate, nStepDen));
        }
    }
    // Sixteenths do not swing on a grid of eighths: no step lies between.
    PatternData eighths = ClickPattern(1, 1, nTempo);
    for (int s = 0; s < 8; s++)
        eighths.nGrid[kClickRow][s] = CELL_NORMAL;
    PatternData swung = eighths;
    swung.nSwing = 75;
    swung.nSwingNote = 16;
    EXPECT_EQ(RenderPass(eighths), RenderPass(swung));
}

TEST(Groove, AccentAndGhostAreTheirGainsOnTheHit)
{
    PatternData data = ClickPattern(1, 1, 12000, 8000);
    data.nGrid[kClickRow][0] = CELL_NORMAL;
    data.nGrid[kClickRow][2] = CELL_ACCENT;
    data.nGrid[kClickRow][4] = CELL_GHOST;
    data.nGrid[kClickRow][6] = 7; // a value of no level: a normal hit
    std::vector<short> out = RenderPass(data);
    auto at = [&](int nStep) { return (double)out[2 * GetStepFrame(data, nStep, kRate)]; };
    const double dNormal = at(0);
    ASSERT_GT(dNormal, 0);
    const double dAccentDb = 20 * std::log10(at(2) / dNormal), dGhostDb = 20 * std::log10(at(4) / dNormal);
    EXPECT_NEAR(dAccentDb, g_aHitLevels[HIT_ACCENT].nGainCdB / 100.0, 0.1);
    EXPECT_NEAR(dGhostDb, g_aHitLevels[HIT_GHOST].nGainCdB / 100.0, 0.1);
    EXPECT_NEAR(dAccentDb, 4.0, 0.1);
    EXPECT_NEAR(dGhostDb, -12.0, 0.1);
    EXPECT_EQ(at(6), dNormal);
    printf("measured in the render: accent %+.3f dB, ghost %+.3f dB\n", dAccentDb, dGhostDb);

    // Every row accented on one step: the limiter keeps the sum below full scale.
    PatternData loud = ClickPattern(1, 1, 12000, 30000);
    for (int r = 0; r < ROW_COUNT; r++)
        loud.nGrid[r][0] = loud.nGrid[r][4] = CELL_ACCENT;
    std::vector<short> mix = RenderPass(loud);
    int nPeak = 0;
    for (short v : mix)
        nPeak = std::max(nPeak, std::abs((int)v));
    EXPECT_GT(nPeak, 20000);
    EXPECT_LT(nPeak, 32767) << "an accented hit clipped";
}

TEST(Groove, TheLevelTableCyclesAndNamesTheCells)
{
    EXPECT_EQ(HitLevelOfCell(CELL_NORMAL), HIT_NORMAL);
    EXPECT_EQ(HitLevelOfCell(CELL_ACCENT), HIT_ACCENT);
    EXPECT_EQ(HitLevelOfCell(CELL_GHOST), HIT_GHOST);
    EXPECT_EQ(HitLevelOfCell(-1), HIT_NORMAL);
    EXPECT_EQ(NextHitLevel(HIT_NORMAL), HIT_ACCENT);
    EXPECT_EQ(NextHitLevel(HIT_ACCENT), HIT_GHOST);
    EXPECT_EQ(NextHitLevel(HIT_GHOST), HIT_NORMAL);
}

// The image's head chunk, read as an older reader reads it.
LONG HeadPeriod(const std::vector<BYTE>& image)
{
    CRiffChunkReader reader(image.data() + 12, image.size() - 12);
    RiffChunk c;
    while (reader.Next(c) == 1)
        if (c.fcc == MAKEFOURCC('h', 'e', 'a', 'd'))
            return (LONG)RiffDword(c.pData + 4);
    return -1;
}

TEST(Groove, TheFileKeepsTheGrooveAndOlderReadersGetANearPeriod)
{
    struct Case
    {
        LONG nTempo, nSwing, nNote, nHeadPeriod;
    } const cases[] = {
        {13000, 50, 16, 231}, // 230.77 ms
        {18300, 66, 8, 164},  // 163.93 ms
        {12345, 75, 16, 243}, // 243.01 ms
        {4000, 54, 16, 333},  // 750 ms: the slowest the head holds
        {30000, 50, 8, 150},  // 100 ms: the fastest
        {0, 62, 16, 187},     // swing alone: the head keeps its period
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nTempo << ", " << c.nSwing << " %");
        PatternData d;
        d.nStepPeriod = c.nTempo ? NearestStepPeriod(c.nTempo) : 187;
        d.nTempo = c.nTempo;
        d.nSwing = c.nSwing;
        d.nSwingNote = c.nNote;
        d.nGrid[0][0] = CELL_ACCENT;
        d.nGrid[0][1] = CELL_GHOST;
        d.nGrid[0][2] = CELL_NORMAL;
        std::vector<BYTE> image = BuildPatternImage(d);
        EXPECT_EQ(HeadPeriod(image), c.nHeadPeriod);
        PatternData back;
        std::string strError;
        ASSERT_TRUE(ParsePatternImage(image.data(), image.size(), back, strError)) << strError;
        EXPECT_EQ(back.nTempo, c.nTempo);
        EXPECT_EQ(back.nSwing, c.nSwing);
        EXPECT_EQ(back.nSwingNote, c.nNote);
        EXPECT_EQ(back.nStepPeriod, c.nHeadPeriod);
        // Cells keep their levels, and an older reader's "not 0" is a hit.
        EXPECT_EQ(back.nGrid[0][0], CELL_ACCENT);
        EXPECT_EQ(back.nGrid[0][1], CELL_GHOST);
        EXPECT_EQ(back.nGrid[0][2], CELL_NORMAL);
    }
    // A pattern with neither is written as it always was: no new chunk.
    PatternData plain;
    std::vector<BYTE> image = BuildPatternImage(plain);
    const BYTE fcc[] = {'g', 'r', 'o', 'v'};
    EXPECT_EQ(std::search(image.begin(), image.end(), fcc, fcc + 4), image.end());
}

// The image with its groove chunk's bytes replaced.
std::vector<BYTE> WithGroove(const std::vector<BYTE>& groove)
{
    PatternData d;
    d.nTempo = 13000;
    std::vector<BYTE> image = BuildPatternImage(d);
    const BYTE fcc[] = {'g', 'r', 'o', 'v'};
    auto it = std::search(image.begin(), image.end(), fcc, fcc + 4);
    size_t nAt = (size_t)(it - image.begin());
    image.erase(image.begin() + nAt, image.begin() + nAt + 16);
    std::vector<BYTE> chunk;
    PutRiffChunk(chunk, MAKEFOURCC('g', 'r', 'o', 'v'), groove.data(), groove.size());
    image.insert(image.begin() + nAt, chunk.begin(), chunk.end());
    DWORD cbRiff = (DWORD)image.size() - 8;
    std::memcpy(image.data() + 4, &cbRiff, 4);
    return image;
}

std::vector<BYTE> Groove(DWORD nTempo, WORD nSwing, WORD nNote)
{
    std::vector<BYTE> g;
    PutDword(g, nTempo);
    PutWord(g, nSwing);
    PutWord(g, nNote);
    return g;
}

TEST(Groove, ADamagedGrooveIsRefusedAndSaysWhy)
{
    struct Case
    {
        std::vector<BYTE> groove;
        const char* pszWords;
    } const cases[] = {
        {Groove(3999, 50, 16), "tempo is damaged"},
        {Groove(30001, 50, 16), "tempo is damaged"},
        {Groove(13000, 49, 16), "swing is damaged"},
        {Groove(13000, 76, 8), "swing is damaged"},
        {Groove(13000, 60, 12), "swing is damaged"},
        {{0xC8, 0x32, 0, 0}, "cut short"},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> image = WithGroove(c.groove);
        PatternData out;
        out.nTempo = 777;
        std::string strError;
        EXPECT_FALSE(ParsePatternImage(image.data(), image.size(), out, strError));
        EXPECT_NE(strError.find(c.pszWords), std::string::npos) << strError;
        EXPECT_EQ(out.nTempo, 777) << "a refused file leaves the pattern as it was";
    }
    // A longer chunk from a later version is read for what this one knows.
    std::vector<BYTE> longer = Groove(14250, 58, 8);
    longer.push_back(9);
    longer.push_back(9);
    std::vector<BYTE> image = WithGroove(longer);
    PatternData out;
    std::string strError;
    ASSERT_TRUE(ParsePatternImage(image.data(), image.size(), out, strError)) << strError;
    EXPECT_EQ(out.nTempo, 14250);
    EXPECT_EQ(out.nSwing, 58);
}

TEST(Groove, TempoTextAndNearestPeriod)
{
    EXPECT_EQ(FormatTempo(13000), "130");
    EXPECT_EQ(FormatTempo(12345), "123.45");
    EXPECT_EQ(FormatTempo(4005), "40.05");
    EXPECT_EQ(ShownTempo(231, 0), 12900); // an old file shows what it always did
    EXPECT_EQ(ShownTempo(231, 13000), 13000);
    EXPECT_DOUBLE_EQ(PatternTempoBpm(250, 0), 120.0);
    EXPECT_DOUBLE_EQ(PatternTempoBpm(250, 12345), 123.45);
    EXPECT_EQ(NearestStepPeriod(19000), 158); // 157.89
}

} // namespace
