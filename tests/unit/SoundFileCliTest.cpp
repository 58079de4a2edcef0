// FLAC, Ogg, Opus, AIFF, CAF and MP3 in taktwerk-wave and in Export: what
// info says, what convert and render write (read back by sox and ffmpeg, the
// independent readers), and what a damaged file gets.
#include "platform/acm/FileFormats.h"
#include "model/PatternFile.h"
#include "model/PatternRender.h"
#include "sound/BuiltInSamples.h"
#include "ShellRun.h"
#include "TestFiles.h"

#include <FLAC/metadata.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string kTool = TAKTWERK_BINARY_DIR "/src/cli/taktwerk-wave";
const std::string kFixtures = TAKTWERK_FIXTURES "/sound/";

std::string ScratchDir()
{
    static std::string s_str = testsupport::ScratchDir("soundclitest");
    return s_str;
}

using testsupport::RunResult;
using testsupport::RunShell;

bool Exists(const std::string& strPath)
{
    return access(strPath.c_str(), F_OK) == 0;
}

// Frames and channels of a file as ffmpeg decodes it (-1 when it cannot).
long FfmpegFrames(const std::string& strPath, int nChannels)
{
    RunResult r = RunShell("ffmpeg -v error -i '" + strPath + "' -f s16le -ac " + std::to_string(nChannels) +
                      " - | wc -c");
    return r.nExit == 0 && r.strErr.empty() ? atol(r.strOut.c_str()) / (2 * nChannels) : -1;
}

long SoxFrames(const std::string& strPath)
{
    RunResult r = RunShell("soxi -s '" + strPath + "'");
    return r.nExit == 0 ? atol(r.strOut.c_str()) : -1;
}

std::string Field(const std::string& strInfo, const std::string& strKey)
{
    size_t n = strInfo.find(strKey + ": ");
    if (n == std::string::npos)
        return "";
    n += strKey.size() + 2;
    return strInfo.substr(n, strInfo.find('\n', n) - n);
}

#define REQUIRE_READERS()                                                                                          \
    if (system("sox --version >/dev/null 2>&1") != 0 || system("ffmpeg -version >/dev/null 2>&1") != 0)        \
    GTEST_SKIP() << "needs sox and ffmpeg"

TEST(SoundFileTool, EveryListedFormatShowsItsFormatAndLength)
{
    struct Case
    {
        const char* pszFile;
        const char* pszFormat;
        const char* pszRate;
        const char* pszDuration;
    };
    const Case cases[] = {
        {"hat-48k-24bit.flac", "FLAC", "48000 Hz", "0.050 s"}, {"tone.ogg", "Ogg Vorbis", "22050 Hz", "0.100 s"},
        {"tone.opus", "Opus", "48000 Hz", "0.100 s"},         {"tone.aiff", "AIFF", "22050 Hz", "0.020 s"},
        {"tone.aifc", "AIFC", "22050 Hz", "0.020 s"},         {"tone.caf", "CAF", "22050 Hz", "0.020 s"},
        {"tone.mp3", "MP3", "22050 Hz", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFile);
        RunResult r = RunShell(kTool + " info '" + kFixtures + c.pszFile + "'");
        ASSERT_EQ(r.nExit, 0) << r.strErr;
        EXPECT_EQ(Field(r.strOut, "format"), c.pszFormat);
        EXPECT_EQ(Field(r.strOut, "rate"), c.pszRate);
        if (*c.pszDuration)
            EXPECT_EQ(Field(r.strOut, "duration"), c.pszDuration);
    }
    RunResult r = RunShell(kTool + " info '" + kFixtures + "hat-48k-24bit.flac'");
    EXPECT_EQ(Field(r.strOut, "bits"), "24");
}

TEST(SoundFileTool, DamagedFilesGetOneLineNamingTheFileAndTheReason)
{
    for (const char* pszFile :
         {"damaged-cut.caf", "damaged-cut.ogg", "damaged-cut.opus", "damaged-fake.flac", "damaged-no-rate.flac",
          "damaged-noise.mp3", "damaged-page.ogg", "damaged-sizes.aiff"}) {
        SCOPED_TRACE(pszFile);
        RunResult r = RunShell(kTool + " info '" + kFixtures + pszFile + "'");
        EXPECT_EQ(r.nExit, 1);
        EXPECT_EQ(r.strErr.find('\n'), r.strErr.size() - 1) << r.strErr;
        EXPECT_NE(r.strErr.find(std::string("\"") + kFixtures + pszFile + "\" is a damaged"), std::string::npos)
            << r.strErr;
    }
    // Cut in its sound: the header reads, the conversion stops and writes nothing.
    std::string strOut = ScratchDir() + "/cut.wav";
    RunResult r = RunShell(kTool + " convert '" + kFixtures + "damaged-cut.flac' '" + strOut + "'");
    EXPECT_EQ(r.nExit, 1);
    EXPECT_NE(r.strErr.find("is damaged: its sound ends early"), std::string::npos) << r.strErr;
    EXPECT_NE(r.strErr.find("nothing was written"), std::string::npos) << r.strErr;
    EXPECT_FALSE(Exists(strOut));
}

TEST(SoundFileConvert, TheOutputsExtensionChoosesTheFile)
{
    REQUIRE_READERS();
    std::string strIn = ScratchDir() + "/in.wav";
    ASSERT_EQ(RunShell("sox -n -r 44100 -b 16 -c 2 '" + strIn + "' synth 1.5 sine 300 sine 3000").nExit, 0);
    struct Case
    {
        const char* pszOut;
        const char* pszArgs;
        const char* pszFormat; // what our info says of it
        long nFrames;          // at its rate
        long nSlack;           // the rate conversion may end a few frames early
    };
    const Case cases[] = {
        {"a.flac", "", "FLAC", 66150, 0},
        {"a24.flac", "--bits 24 --rate 48000", "FLAC", 72000, 8},
        {"a.ogg", "--quality 3", "Ogg Vorbis", 66150, 0},
        {"a.opus", "", "Opus", 72000, 8},
        {"a.flac.wav", "", "0x0001 PCM", 66150, 0},
        {"named.wav", "--container flac", "FLAC", 66150, 0},
        {"a.OGG", "--channels 1", "Ogg Vorbis", 66150, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszOut);
        std::string strOut = ScratchDir() + "/" + c.pszOut;
        RunResult r = RunShell(kTool + " convert '" + strIn + "' '" + strOut + "' " + c.pszArgs);
        ASSERT_EQ(r.nExit, 0) << r.strErr;
        RunResult info = RunShell(kTool + " info '" + strOut + "'");
        EXPECT_EQ(Field(info.strOut, "format"), c.pszFormat);
        EXPECT_NEAR(atol(Field(info.strOut, "frames").c_str()), c.nFrames, c.nSlack);
        int nChannels = std::string(c.pszArgs).find("--channels 1") != std::string::npos ? 1 : 2;
        // ffmpeg drops the first partial Vorbis block of any encoder's file.
        long nFfmpeg = FfmpegFrames(strOut, nChannels);
        EXPECT_NEAR((double)nFfmpeg, (double)c.nFrames, 160.0);
        if (std::string(c.pszFormat) != "Opus")
            EXPECT_NEAR(SoxFrames(strOut), c.nFrames, c.nSlack);
    }
    // The title and the software go into the tags.
    std::string strTitled = ScratchDir() + "/titled.wav", strFlac = ScratchDir() + "/titled.flac";
    ASSERT_EQ(RunShell("sox '" + strIn + "' --comment '' '" + strTitled + "'").nExit, 0);
    ASSERT_EQ(RunShell(kTool + " convert '" + kFixtures + "tone.opus' '" + strFlac + "'").nExit, 0);
    RunResult tags = RunShell("ffprobe -v error -show_entries format_tags -of default=nw=1 '" + strFlac + "'");
    EXPECT_NE(tags.strOut.find("TAKTwerk"), std::string::npos) << tags.strOut;
}

TEST(SoundFileConvert, OptionsAFileFormatHasNotAreRefused)
{
    std::string strIn = kFixtures + "tone.aiff", strOut = ScratchDir() + "/refused";
    struct Case
    {
        const char* pszOut;
        const char* pszArgs;
        const char* pszSays;
    };
    const Case cases[] = {
        {"x.flac", "--tag ima-adpcm", "--tag chooses the codec of a wave file"},
        {"x.flac", "--bits 8", "give 16 or 24"},
        {"x.ogg", "--bits 16", "has no bit depth"},
        {"x.ogg", "--quality 11", "--quality"},
        {"x.wav", "--quality 5", "only ogg has a quality"},
        {"x.opus", "--rate 44100", "opus is always 48000 Hz"},
        {"x.wav", "--container mp3", "wav, flac, ogg or opus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszArgs);
        RunResult r = RunShell(kTool + " convert '" + strIn + "' '" + strOut + c.pszOut + "' " + c.pszArgs);
        EXPECT_NE(r.nExit, 0);
        EXPECT_NE(r.strErr.find(c.pszSays), std::string::npos) << r.strErr;
        EXPECT_FALSE(Exists(strOut + c.pszOut));
    }
}

PatternData Groove()
{
    PatternData data;
    data.nBars = 1;
    data.nStepPeriod = 150; // 8 steps of 150 ms: 26,460 frames at 22,050 Hz
    SetBuiltInSounds(data);
    data.nGrid[FindBuiltInSample("DANCEKIK") - g_aBuiltInSamples][0] = 1;
    data.nGrid[FindBuiltInSample("CLOSEHAT") - g_aBuiltInSamples][3] = 1;
    return data;
}

// Export writes each of the three with the expected length, read back by
// sox and ffmpeg; FLAC carries the tempo the knob shows.
TEST(SoundFileExport, FlacOggAndOpusDecodeToThePatternsLength)
{
    REQUIRE_READERS();
    PatternData data = Groove();
    struct Case
    {
        const char* pszName;
        std::vector<BYTE> format;
    };
    const Case cases[] = {
        {"groove.flac", MakeFileFormat(WAVE_FORMAT_FLAC, 44100, 2, 16)},
        {"groove24.flac", MakeFileFormat(WAVE_FORMAT_FLAC, 48000, 2, 24)},
        {"groove.ogg", MakeFileFormat(WAVE_FORMAT_OGG_VORBIS, 44100, 2, 5)},
        {"groove.opus", MakeFileFormat(WAVE_FORMAT_OPUS, 48000, 2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const WAVEFORMATEX* pwfx = reinterpret_cast<const WAVEFORMATEX*>(c.format.data());
        std::string strPath = ScratchDir() + "/" + c.pszName, strError;
        ExportRequest request;
        request.pData = &data;
        request.pszPath = strPath.c_str();
        request.pwfxOut = pwfx;
        request.pszTitle = "groove.tkw";
        request.nLoops = 2;
        ASSERT_TRUE(ExportPattern(request, strError)) << strError;
        long nExpected = std::lround(2 * 26460.0 * pwfx->nSamplesPerSec / 22050);
        EXPECT_NEAR((double)FfmpegFrames(strPath, 2), (double)nExpected, 160.0);
        if (pwfx->wFormatTag != WAVE_FORMAT_OPUS)
            EXPECT_EQ(SoxFrames(strPath), nExpected);
        RunResult tags = RunShell("ffprobe -v error -show_entries format_tags:stream_tags -of default=nw=1 '" + strPath + "'");
        EXPECT_NE(tags.strOut.find("groove.tkw"), std::string::npos) << tags.strOut;
        EXPECT_NE(tags.strOut.find("TAKTwerk"), std::string::npos) << tags.strOut;
        RunResult peak = RunShell("ffmpeg -v error -i '" + strPath + "' -af volumedetect -f null - 2>&1 | grep max_volume");
        EXPECT_EQ(peak.strOut.find("-inf"), std::string::npos) << "not silent: " << peak.strOut;
    }
    FLAC__StreamMetadata* pTags = nullptr;
    ASSERT_TRUE(FLAC__metadata_get_tags((ScratchDir() + "/groove.flac").c_str(), &pTags));
    int n = FLAC__metadata_object_vorbiscomment_find_entry_from(pTags, 0, "BPM");
    ASSERT_GE(n, 0);
    std::string strEntry((const char*)pTags->data.vorbis_comment.comments[n].entry,
                         pTags->data.vorbis_comment.comments[n].length);
    EXPECT_EQ(strEntry, "BPM=200") << "30000 / 150 ms, as the knob shows it";
    FLAC__metadata_object_delete(pTags);
}

TEST(SoundFileExport, RenderTakesTheContainerFromTheName)
{
    REQUIRE_READERS();
    PatternData data = Groove();
    std::string strPattern = ScratchDir() + "/groove.tkw", strError;
    ASSERT_TRUE(SavePatternFile(strPattern.c_str(), data, strError)) << strError;
    for (const char* pszName : {"r.flac", "r.ogg", "r.opus"}) {
        SCOPED_TRACE(pszName);
        std::string strOut = ScratchDir() + "/" + pszName;
        RunResult r = RunShell("env -u DISPLAY SDL_AUDIODRIVER=none " + kTool + " render '" + strPattern + "' '" + strOut +
                          "' --loops 3 --rate 48000");
        ASSERT_EQ(r.nExit, 0) << r.strErr;
        long nExpected = std::lround(3 * 26460.0 * 48000 / 22050);
        EXPECT_NEAR((double)FfmpegFrames(strOut, 2), (double)nExpected, 160.0);
        RunResult info = RunShell(kTool + " info '" + strOut + "'");
        EXPECT_EQ(Field(info.strOut, "frames"), std::to_string(nExpected));
    }
}

} // namespace
