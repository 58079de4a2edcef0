// The pattern render, Export's writing and `taktwerk-wave render`: exact
// lengths and hit frames, the mix checked against an independent sum of the
// drums, the wrap-around tail, every chooser format read back by sox, and
// failures that leave nothing behind.
#include "TestFiles.h"
#include "platform/acm/Acm.h"
#include "model/PatternFile.h"
#include "model/PatternRender.h"
#include "platform/resources/Resources.h"
#include "sound/BuiltInSamples.h"
#include "wave/DataBlock.h"
#include "wave/Wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kTool = TAKTWERK_BINARY_DIR "/src/cli/taktwerk-wave";

std::string ScratchDir()
{
    static std::string s_str = testsupport::ScratchDir("rendertest");
    return s_str;
}

bool Exists(const std::string& strPath)
{
    struct stat st;
    return stat(strPath.c_str(), &st) == 0;
}

std::string Slurp(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Files in the folder, the temporary ones a write leaves behind included.
int CountFiles(const std::string& strDir)
{
    std::string strList = ScratchDir() + "/list";
    system(("ls -A '" + strDir + "' | wc -l > '" + strList + "'").c_str());
    return atoi(Slurp(strList).c_str());
}

struct RunResult
{
    int nExit;
    std::string strErr;
};

RunResult RunCommand(const std::string& strCommand)
{
    std::string strErr = ScratchDir() + "/stderr";
    int nStatus = system((strCommand + " >/dev/null 2>'" + strErr + "' </dev/null").c_str());
    return {WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1, Slurp(strErr)};
}

// Every row with its built-in drum at full volume, centred, no hits.
PatternData BuiltInPattern(LONG nBars = 1, LONG nPeriod = 250, LONG nDivisor = 1)
{
    PatternData data;
    data.nBars = nBars;
    data.nStepPeriod = nPeriod;
    data.nSpeedDivisor = nDivisor;
    SetBuiltInSounds(data);
    return data;
}

int RowOf(const char* pszResource)
{
    return (int)(FindBuiltInSample(pszResource) - g_aBuiltInSamples);
}

std::vector<short> LoadDrum(const char* pszResource)
{
    CWave wave(1, nullptr);
    EXPECT_TRUE(wave.LoadFromBlock(new CResourceBlock(GetModuleInstance(), pszResource, RT_WAVE), TRUE));
    std::vector<short> samples(wave.m_cbData / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), wave.m_pData, samples.size() * 2);
    return samples;
}

std::vector<short> RenderPass(const PatternData& data)
{
    std::vector<short> frames;
    std::string strError;
    EXPECT_TRUE(RenderPatternPass(data, BUILTIN_SAMPLE_RATE, frames, strError)) << strError;
    return frames;
}

// The 16-bit interleaved samples of a PCM wave file, read by sox.
std::vector<short> DecodeWithSox(const std::string& strPath, int* pnChannels)
{
    std::string strRaw = ScratchDir() + "/decoded.raw";
    std::string strChannels = ScratchDir() + "/channels";
    system(("soxi -c '" + strPath + "' > '" + strChannels + "' 2>/dev/null").c_str());
    *pnChannels = atoi(Slurp(strChannels).c_str());
    if (system(("sox -q '" + strPath + "' -t raw -e signed -b 16 '" + strRaw + "' 2>/dev/null").c_str()) != 0)
        return {};
    std::string bytes = Slurp(strRaw);
    std::vector<short> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

BOOL Export(const PatternData& data, const std::string& strPath, const WAVEFORMATEX* pwfx, int nLoops,
            std::string& strError)
{
    ExportRequest request;
    request.pData = &data;
    request.pszPath = strPath.c_str();
    request.pwfxOut = pwfx;
    request.pszTitle = "groove.tkw";
    request.nLoops = nLoops;
    return ExportPattern(request, strError);
}

} // namespace

TEST(PatternRender, PassLengthsAndHitFramesAreExact)
{
    // Frames at 22,050 Hz: steps x interval x 22.05, rounded once. The 1/8
    // mode halves the interval in whole milliseconds, as the sequencer does.
    struct Case
    {
        LONG nBars, nDivisor, nPeriod;
        DWORD nFrames;
    };
    const Case cases[] = {
        {1, 1, 250, 44100},  {2, 1, 250, 88200},  {4, 1, 250, 176400}, {4, 2, 250, 88200},
        {1, 1, 333, 58741},  {2, 1, 333, 117482}, {4, 1, 333, 234965}, {4, 2, 333, 117130},
        {1, 1, 150, 26460},  {2, 1, 150, 52920},  {4, 1, 150, 105840}, {4, 2, 150, 52920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nBars << " bars, divisor " << c.nDivisor << ", " << c.nPeriod << " ms");
        PatternData data = BuiltInPattern(c.nBars, c.nPeriod, c.nDivisor);
        EXPECT_EQ(GetPassFrames(data, BUILTIN_SAMPLE_RATE), c.nFrames);
        EXPECT_EQ(RenderPass(data).size(), (size_t)c.nFrames * 2);
    }
    // Step 3 at 333 ms: 999 ms is frame 22027.95; three rounded steps of
    // 7342.65 would give 22029.
    EXPECT_EQ(GetStepFrame(BuiltInPattern(1, 333), 3, BUILTIN_SAMPLE_RATE), 22028u);
    EXPECT_EQ(GetStepFrame(BuiltInPattern(1, 250), 7, BUILTIN_SAMPLE_RATE), 38588u); // 38587.5 rounds up
}

TEST(PatternRender, MixMatchesTheDrumsSummedAtTheirFramesAndGains)
{
    PatternData data = BuiltInPattern(1, 250);
    struct Hit
    {
        const char* pszDrum;
        int nVolumePos, nPanPos;
        std::vector<int> steps;
    };
    // The crash on the last step rings far past the end of the pass.
    const Hit hits[] = {
        {"CLOSEHAT", 3, 1, {0, 2, 4, 6}},
        {"DANCEKIK", 2, 3, {0, 4}},
        {"ROCKSNARE", 2, 0, {2}},
        {"HICRASH", 1, 2, {7}},
    };
    const DWORD nPass = 44100;
    std::vector<double> expected(nPass * 2, 0.0);
    for (const Hit& h : hits) {
        int row = RowOf(h.pszDrum);
        data.rows[row].nVolumePos = h.nVolumePos;
        data.rows[row].nPanPos = h.nPanPos;
        // Gains worked out here from the engine's units: hundredths of a
        // decibel, pan attenuating the far side only.
        const double dVolume[] = {-10000, -2000, -1000, -500, 0}, dPan[] = {-10000, -1000, 0, 1000, 10000};
        double g = dVolume[h.nVolumePos] <= -10000 ? 0 : std::pow(10.0, dVolume[h.nVolumePos] / 2000);
        double p = dPan[h.nPanPos];
        double gl = g * (p > 0 ? (p >= 10000 ? 0 : std::pow(10.0, -p / 2000)) : 1);
        double gr = g * (p < 0 ? (p <= -10000 ? 0 : std::pow(10.0, p / 2000)) : 1);
        std::vector<short> drum = LoadDrum(h.pszDrum);
        for (int s : h.steps) {
            data.nGrid[row][s] = 1;
            size_t nAt = (size_t)std::llround(s * 250 * 22.05 + 1e-9);
            for (size_t j = 0; j < drum.size(); j++) {
                size_t f = (nAt + j) % nPass;
                expected[2 * f] += drum[j] * gl;
                expected[2 * f + 1] += drum[j] * gr;
            }
        }
    }
    std::vector<short> out = RenderPass(data);
    ASSERT_EQ(out.size(), expected.size());
    int nWorst = 0;
    size_t nWorstAt = 0;
    for (size_t i = 0; i < out.size(); i++) {
        int d = std::abs(out[i] - (int)std::lrint(expected[i]));
        if (d > nWorst) {
            nWorst = d;
            nWorstAt = i;
        }
    }
    EXPECT_LE(nWorst, 1) << "at frame " << nWorstAt / 2 << (nWorstAt % 2 ? " right" : " left");
}

TEST(PatternRender, AUsersWaveOnARowPlaysAsItsSound)
{
    // A row whose sound is the bytes of the user's file, as a pattern file
    // carries it: 11,025 Hz 8-bit mono, so the engine converts it on load.
    std::vector<BYTE> pcm8(2000);
    for (size_t i = 0; i < pcm8.size(); i++)
        pcm8[i] = (BYTE)(128 + (i % 50 < 25 ? 60 : -60));
    auto le32 = [](std::vector<BYTE>& v, DWORD d) {
        for (int i = 0; i < 4; i++)
            v.push_back((BYTE)(d >> (8 * i)));
    };
    std::vector<BYTE> image = {'R', 'I', 'F', 'F'};
    le32(image, 36 + (DWORD)pcm8.size());
    for (char c : std::string("WAVEfmt "))
        image.push_back((BYTE)c);
    le32(image, 16);
    const BYTE fmt[] = {1, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x11, 0x2B, 0, 0, 1, 0, 8, 0};
    image.insert(image.end(), fmt, fmt + sizeof(fmt));
    for (char c : std::string("data"))
        image.push_back((BYTE)c);
    le32(image, (DWORD)pcm8.size());
    image.insert(image.end(), pcm8.begin(), pcm8.end());

    PatternData data = BuiltInPattern(1, 250);
    data.rows[4].strResource.clear();
    data.rows[4].waveImage = image;
    data.nGrid[4][2] = 1;
    std::vector<short> out = RenderPass(data);
    const size_t nAt = 11025; // step 2
    std::vector<int> levels;
    for (size_t f = 0; f < out.size() / 2; f++) {
        if (f < nAt || f >= nAt + 4000)
            ASSERT_EQ(out[2 * f], 0) << f;
        else
            levels.push_back(std::abs((int)out[2 * f]));
    }
    // 60 steps of 8 bits are 15,360 on the 16-bit scale: the level of the
    // square wave between its edges, which ring once it is resampled.
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    EXPECT_NEAR(levels[levels.size() / 2], 15360, 400);
}

TEST(PatternRender, TheTailWrapsOntoTheStartAndEveryLoopIsTheSame)
{
    PatternData data = BuiltInPattern(1, 250);
    int row = RowOf("HICRASH");
    data.nGrid[row][7] = 1;
    std::vector<short> crash = LoadDrum("HICRASH");
    const size_t nPass = 44100, nHit = 38588, nTail = nHit + crash.size() - nPass;
    ASSERT_GT(crash.size(), nPass - nHit) << "the crash must ring past the end";

    std::string strPath = ScratchDir() + "/crash.wav";
    std::string strError;
    std::vector<int> percents;
    ExportRequest request;
    request.pData = &data;
    request.pszPath = strPath.c_str();
    request.nLoops = 3;
    const WAVEFORMATEX wfx = GetRenderFormat(BUILTIN_SAMPLE_RATE);
    request.pwfxOut = &wfx;
    request.progress = [&percents](int n) { percents.push_back(n); };
    ASSERT_TRUE(ExportPattern(request, strError)) << strError;
    ASSERT_GE(percents.size(), 3u);
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << "progress only goes forward";
    int nChannels = 0;
    std::vector<short> file = DecodeWithSox(strPath, &nChannels);
    ASSERT_EQ(nChannels, 2);
    ASSERT_EQ(file.size(), nPass * 3 * 2);
    for (size_t i = 0; i < nPass * 2; i++) {
        ASSERT_EQ(file[i], file[i + nPass * 2]) << "loop 2 differs at " << i / 2;
        ASSERT_EQ(file[i], file[i + nPass * 4]) << "loop 3 differs at " << i / 2;
    }
    // The start of the file is the crash's tail; silence follows until the
    // hit itself.
    for (size_t f = 0; f < nTail; f++)
        ASSERT_EQ(file[2 * f], crash[nPass - nHit + f]) << f;
    for (size_t f = nTail; f < nHit; f++)
        ASSERT_EQ(file[2 * f], 0) << f;
    for (size_t f = nHit; f < nHit + 8; f++)
        EXPECT_EQ(file[2 * f], crash[f - nHit]) << f;
}

TEST(PatternRender, EveryChooserFormatDecodesInSoxWithTheRightLength)
{
    PatternData data = BuiltInPattern(1, 150); // 26,460 frames
    data.nGrid[RowOf("DANCEKIK")][0] = 1;
    data.nGrid[RowOf("CLOSEHAT")][3] = 1;
    WAVEFORMATEX wfxRender = GetRenderFormat(BUILTIN_SAMPLE_RATE);
    std::vector<std::vector<BYTE>> formats;
    ASSERT_TRUE(AcmEnumConvertibleFormats(&wfxRender, formats));
    ASSERT_GT(formats.size(), 20u);
    for (const std::vector<BYTE>& f : formats) {
        const WAVEFORMATEX* pwfx = reinterpret_cast<const WAVEFORMATEX*>(f.data());
        SCOPED_TRACE(testing::Message() << "tag " << pwfx->wFormatTag << ", " << pwfx->nSamplesPerSec << " Hz, "
                                        << pwfx->wBitsPerSample << " bits, " << pwfx->nChannels << " ch");
        std::string strPath = ScratchDir() + "/format.wav";
        std::string strError;
        ASSERT_TRUE(Export(data, strPath, pwfx, 2, strError)) << strError;
        int nChannels = 0;
        std::vector<short> samples = DecodeWithSox(strPath, &nChannels);
        ASSERT_EQ(nChannels, pwfx->nChannels);
        ASSERT_FALSE(samples.empty());
        size_t nFrames = samples.size() / nChannels;
        size_t nExpected = (size_t)std::llround(2 * 26460.0 * pwfx->nSamplesPerSec / 22050);
        // Block codecs fill their last block; the rest end on the frame.
        size_t nSlack = 0;
        if (pwfx->wFormatTag == WAVE_FORMAT_IMA_ADPCM || pwfx->wFormatTag == WAVE_FORMAT_ADPCM ||
            pwfx->wFormatTag == WAVE_FORMAT_GSM610)
            nSlack = 2048;
        EXPECT_GE(nFrames, nExpected);
        EXPECT_LE(nFrames, nExpected + nSlack);
        short nPeak = 0;
        for (short s : samples)
            nPeak = std::max<short>(nPeak, (short)std::abs(s));
        EXPECT_GT(nPeak, 3000) << "the kick is in it";
    }
}

TEST(PatternRender, FailuresSayWhyAndLeaveNothingBehind)
{
    PatternData data = BuiltInPattern(1, 250);
    data.nGrid[0][0] = 1;
    std::string strDir = ScratchDir() + "/failures";
    mkdir(strDir.c_str(), 0755);
    std::string strOld = strDir + "/old.wav";
    std::string strError;
    ASSERT_TRUE(Export(data, strOld, nullptr, 1, strError)) << strError;
    const std::string oldBytes = Slurp(strOld);

    // A format no codec writes: refused before anything is created.
    WAVEFORMATEX wfxGsmStereo = {WAVE_FORMAT_GSM610, 2, 22050, 4500, 65, 0, 2};
    std::vector<BYTE> gsm(sizeof(WAVEFORMATEX) + 2, 0);
    std::memcpy(gsm.data(), &wfxGsmStereo, sizeof(wfxGsmStereo));
    gsm[sizeof(WAVEFORMATEX)] = 64; // samples per block, 320
    gsm[sizeof(WAVEFORMATEX) + 1] = 1;
    EXPECT_FALSE(Export(data, strOld, reinterpret_cast<WAVEFORMATEX*>(gsm.data()), 1, strError));
    EXPECT_NE(strError.find("cannot convert"), std::string::npos) << strError;
    EXPECT_EQ(Slurp(strOld), oldBytes);

    // A folder that does not exist, and the disk filling up halfway (a
    // file size limit in a child process stands in for a full disk).
    EXPECT_FALSE(Export(data, strDir + "/missing/out.wav", nullptr, 1, strError));
    EXPECT_NE(strError.find("missing"), std::string::npos) << strError;
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {60000, 60000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string strChildError;
        BOOL bOk = Export(data, strOld, nullptr, 4, strChildError);
        FILE* pOut = fopen((ScratchDir() + "/child-error").c_str(), "w");
        fputs(strChildError.c_str(), pOut);
        fclose(pOut);
        _exit(bOk ? 0 : 3);
    }
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    EXPECT_EQ(WEXITSTATUS(nStatus), 3);
    EXPECT_NE(Slurp(ScratchDir() + "/child-error").find("File too large"), std::string::npos)
        << Slurp(ScratchDir() + "/child-error");
    EXPECT_EQ(Slurp(strOld), oldBytes) << "the old file is intact";
    EXPECT_EQ(CountFiles(strDir), 1) << "no partial or temporary file";

    // A folder the user may not write to (root may write anywhere, so it
    // has none to try).
    if (geteuid() != 0) {
        chmod(strDir.c_str(), 0555);
        EXPECT_FALSE(Export(data, strDir + "/new.wav", nullptr, 1, strError));
        EXPECT_NE(strError.find("ermission"), std::string::npos) << strError;
        chmod(strDir.c_str(), 0755);
        EXPECT_EQ(CountFiles(strDir), 1);
    }
}

TEST(RenderCommand, WritesTheLoopsInTheAskedFormat)
{
    PatternData data = BuiltInPattern(2, 200); // 16 steps of 200 ms: 70,560 frames
    data.nGrid[RowOf("DANCEKIK")][0] = 1;
    data.nGrid[RowOf("HICRASH")][15] = 1;
    std::string strPattern = ScratchDir() + "/groove.tkw", strError;
    ASSERT_TRUE(SavePatternFile(strPattern.c_str(), data, strError)) << strError;
    std::string strOut = ScratchDir() + "/groove.wav";

    // No display and no sound device are needed.
    RunResult r = RunCommand("env -u DISPLAY SDL_AUDIODRIVER=none " + kTool + " render '" + strPattern + "' '" +
                             strOut + "' --loops 3 --rate 44100 --channels 1");
    ASSERT_EQ(r.nExit, 0) << r.strErr;
    int nChannels = 0;
    std::vector<short> samples = DecodeWithSox(strOut, &nChannels);
    EXPECT_EQ(nChannels, 1);
    EXPECT_EQ(samples.size(), 3u * 70560 * 2);
    std::string strBytes = Slurp(strOut);
    EXPECT_NE(strBytes.find("INAM"), std::string::npos);
    EXPECT_NE(strBytes.find("groove.tkw"), std::string::npos);

    // The same render as the library's: the default output is the pass at
    // 44,100 Hz.
    ASSERT_EQ(RunCommand(kTool + " render '" + strPattern + "' '" + strOut + "'").nExit, 0);
    std::vector<short> pass;
    ASSERT_TRUE(RenderPatternPass(data, DEFAULT_OUTPUT_RATE, pass, strError)) << strError;
    EXPECT_EQ(DecodeWithSox(strOut, &nChannels), pass);
}

TEST(RenderCommand, BadInputGetsOneLineAndAnExitCode)
{
    std::string strBroken = ScratchDir() + "/broken.tkw";
    std::ofstream(strBroken, std::ios::binary) << "RIFF\x10\0\0\0TKW head";
    std::string strOut = ScratchDir() + "/never.wav";
    std::string strLong = ScratchDir() + "/long.tkw", strError;
    ASSERT_TRUE(SavePatternFile(strLong.c_str(), BuiltInPattern(4, 333), strError)) << strError;
    struct Case
    {
        std::string strArgs;
        int nExit;
        const char* pszSays;
    };
    const Case cases[] = {
        {"'" + strBroken + "' '" + strOut + "'", 1, "taktwerk-wave: "},
        {"'" + ScratchDir() + "/none.tkw' '" + strOut + "'", 1, "none.tkw"},
        {"'" + strBroken + "' '" + strOut + "' --loops 0", 2, "for --loops: give a whole number from 1 to 10000"},
        {"'" + strBroken + "' '" + strOut + "' --loops", 2, "needs a value"},
        {"'" + strBroken + "' '" + strOut + "' --speed 2", 2, "unknown option --speed"},
        {"'" + strBroken + "'", 2, "Usage: taktwerk-wave render"},
        // 10,000 passes of 10.7 s: far beyond a wave file's 4 GB.
        {"'" + strLong + "' '" + strOut + "' --loops 10000", 1, "larger than a wave file can be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strArgs);
        RunResult r = RunCommand(kTool + " render " + c.strArgs);
        EXPECT_EQ(r.nExit, c.nExit);
        EXPECT_NE(r.strErr.find(c.pszSays), std::string::npos) << r.strErr;
        EXPECT_EQ(std::count(r.strErr.begin(), r.strErr.end(), '\n'), 1) << r.strErr;
        EXPECT_FALSE(Exists(strOut));
    }
}
