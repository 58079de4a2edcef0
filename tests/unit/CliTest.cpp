// taktwerk-wave as a user runs it, with sox as the independent reader.
#include "ShellRun.h"
#include "TestFiles.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::string kTool = TAKTWERK_BINARY_DIR "/src/cli/taktwerk-wave";
const std::string kFixtures = TAKTWERK_FIXTURES "/wave/";

std::string ScratchDir()
{
    static std::string s_str = testsupport::ScratchDir("clitest");
    return s_str;
}

using testsupport::RunResult;
using testsupport::RunShell;

// The value after "key: " in the tool's info output.
std::string Field(const std::string& strInfo, const std::string& strKey)
{
    size_t n = strInfo.find(strKey + ": ");
    if (n == std::string::npos)
        return "";
    n += strKey.size() + 2;
    return strInfo.substr(n, strInfo.find_first_of(" \n", n) - n);
}

std::string Soxi(const std::string& strOption, const std::string& strPath)
{
    RunResult r = RunShell("soxi " + strOption + " '" + strPath + "'");
    return r.strOut.substr(0, r.strOut.find('\n'));
}

TEST(CliInfo, AgreesWithSoxOnEveryFixture)
{
    // sox counts ADPCM frames in whole blocks; the files' fact chunks hold
    // the real counts (the length they were made with), and those we show.
    struct Case
    {
        const char* pszName;
        const char* pszFrames; // NULL: as soxi counts them
    };
    const Case cases[] = {
        {"pcm8-mono.wav", nullptr},   {"pcm16-stereo.wav", nullptr},  {"pcm24-mono.wav", nullptr},
        {"float-mono.wav", nullptr},  {"ima-mono.wav", "1600"},       {"ima-stereo.wav", "800"},
        {"msadpcm-mono.wav", "1600"}, {"msadpcm-stereo.wav", "800"},  {"alaw-mono.wav", nullptr},
        {"mulaw-stereo.wav", nullptr}, {"gsm-mono.wav", nullptr},     {"pcm16-96k.wav", nullptr},
        {"pcm16-info.wav", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::string strPath = kFixtures + c.pszName;
        RunResult r = RunShell(kTool + " info '" + strPath + "'");
        ASSERT_EQ(r.nExit, 0) << r.strErr;
        EXPECT_EQ(r.strErr, "");
        EXPECT_EQ(Field(r.strOut, "rate"), Soxi("-r", strPath));
        EXPECT_EQ(Field(r.strOut, "channels"), Soxi("-c", strPath));
        EXPECT_EQ(Field(r.strOut, "frames"), c.pszFrames ? c.pszFrames : Soxi("-s", strPath));
        EXPECT_NE(Field(r.strOut, "format").find("0x"), std::string::npos);
    }
}

TEST(CliInfo, ShowsNamesAndInfoTexts)
{
    RunResult r = RunShell(kTool + " info '" + kFixtures + "ima-mono.wav'");
    EXPECT_NE(r.strOut.find("format: 0x0011 IMA ADPCM\n"), std::string::npos) << r.strOut;
    r = RunShell(kTool + " info '" + kFixtures + "pcm16-info.wav'");
    EXPECT_NE(r.strOut.find("\nICMT=Kick drum\nIENG=Ann\nINAM=Kick\n"), std::string::npos) << r.strOut;
}

TEST(CliInfo, DamagedOrForeignFilesFailWithOneLine)
{
    std::string strDir = ScratchDir();
    std::string strWave = testsupport::SlurpText(kFixtures + "pcm16-stereo.wav");
    std::ofstream(strDir + "/empty.wav").close();
    std::ofstream(strDir + "/text.wav") << "just some text, not a sound\n";
    std::ofstream(strDir + "/cut.wav", std::ios::binary) << strWave.substr(0, strWave.size() / 2);
    std::string strAvi = strWave;
    strAvi.replace(8, 4, "AVI ");
    std::ofstream(strDir + "/avi.wav", std::ios::binary) << strAvi;
    for (const char* pszName : {"empty.wav", "text.wav", "cut.wav", "avi.wav", "missing.wav"}) {
        SCOPED_TRACE(pszName);
        RunResult r = RunShell(kTool + " info '" + strDir + "/" + pszName + "'");
        EXPECT_EQ(r.nExit, 1);
        EXPECT_EQ(r.strOut, "");
        EXPECT_EQ(r.strErr.rfind("taktwerk-wave: ", 0), 0u) << r.strErr;
        EXPECT_EQ(std::count(r.strErr.begin(), r.strErr.end(), '\n'), 1) << r.strErr;
    }
    RunResult r = RunShell(kTool + " info " + strDir);
    EXPECT_EQ(r.nExit, 1);
}

TEST(CliConvert, WritesFilesThatSoxReads)
{
    struct Case
    {
        const char* pszSource;
        const char* pszArgs;
        const char* pszEncoding; // as soxi -e names it
        const char* pszRate;
        const char* pszChannels;
        const char* pszBits;
        double dSlack = 0.002; // seconds: block codecs fill their last block
    };
    const Case cases[] = {
        {"pcm16-stereo.wav", "", "Signed Integer PCM", "11025", "2", "16"},
        {"pcm16-stereo.wav", "--bits 8 --channels 1", "Unsigned Integer PCM", "11025", "1", "8"},
        {"pcm16-stereo.wav", "--tag float --rate 48000", "Floating Point PCM", "48000", "2", "32"},
        {"pcm16-96k.wav", "--rate 44100 --bits 24", "Signed Integer PCM", "44100", "2", "24"},
        {"pcm8-mono.wav", "--tag alaw", "A-law", "8000", "1", "8"},
        {"mulaw-stereo.wav", "--tag mulaw --channels 1", "u-law", "8000", "1", "8"},
        {"alaw-mono.wav", "--rate 22050 --channels 2", "Signed Integer PCM", "22050", "2", "16"},
        {"float-mono.wav", "", "Signed Integer PCM", "8000", "1", "32"},
        {"pcm16-stereo.wav", "--tag ima-adpcm", "IMA ADPCM", "11025", "2", "4", 0.05},
        {"pcm16-96k.wav", "--tag ms-adpcm --rate 22050 --channels 1", "MS ADPCM", "22050", "1", "4", 0.05},
        {"pcm16-stereo.wav", "--tag gsm --rate 8000", "GSM", "8000", "1", "0", 0.05},
        {"ima-stereo.wav", "", "Signed Integer PCM", "8000", "2", "16", 0.2},
        {"msadpcm-mono.wav", "--rate 44100", "Signed Integer PCM", "44100", "1", "16", 0.2},
        {"gsm-mono.wav", "--tag mulaw", "u-law", "8000", "1", "8", 0.05},
    };
    std::string strOut = ScratchDir() + "/converted.wav";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pszSource << " " << c.pszArgs);
        std::string strIn = kFixtures + c.pszSource;
        RunResult r = RunShell(kTool + " convert '" + strIn + "' '" + strOut + "' " + c.pszArgs);
        ASSERT_EQ(r.nExit, 0) << r.strErr;
        EXPECT_EQ(r.strErr, ""); // no progress when stderr is not a terminal
        EXPECT_EQ(Soxi("-e", strOut), c.pszEncoding);
        EXPECT_EQ(Soxi("-r", strOut), c.pszRate);
        EXPECT_EQ(Soxi("-c", strOut), c.pszChannels);
        EXPECT_EQ(Soxi("-b", strOut), c.pszBits);
        double dIn = atof(Soxi("-D", strIn).c_str()), dOut = atof(Soxi("-D", strOut).c_str());
        EXPECT_NEAR(dOut, dIn, c.dSlack);
        EXPECT_EQ(RunShell("sox '" + strOut + "' -n stat").nExit, 0);
    }
}

TEST(CliConvert, DecodesMpegLayer3)
{
    // sox reads no MP3 inside a wave file, so only the result is checked.
    std::string strIn = kFixtures + "mp3-mono.wav", strOut = ScratchDir() + "/mp3.wav";
    RunResult info = RunShell(kTool + " info '" + strIn + "'");
    EXPECT_NE(info.strOut.find("format: 0x0055 MPEG Layer-3\n"), std::string::npos) << info.strOut;
    RunResult r = RunShell(kTool + " convert '" + strIn + "' '" + strOut + "'");
    ASSERT_EQ(r.nExit, 0) << r.strErr;
    EXPECT_EQ(Soxi("-e", strOut), "Signed Integer PCM");
    EXPECT_EQ(Soxi("-r", strOut), "8000");
    EXPECT_GE(atoi(Soxi("-s", strOut).c_str()), 1600); // 0.2 s of tone and the decoder's delay
    EXPECT_EQ(RunShell("sox '" + strOut + "' -n stat").nExit, 0);
}

TEST(CliConvert, RefusesWhatItCannotUse)
{
    std::string strIn = kFixtures + "pcm8-mono.wav", strOut = ScratchDir() + "/refused.wav";
    struct Case
    {
        const char* pszArgs;
        int nExit;
    };
    const Case cases[] = {
        {"--tag ogg", 2},    {"--rate 500", 2}, {"--rate fast", 2}, {"--bits 12", 2}, {"--channels 3", 2},
        {"--rate", 2},       {"--volume 3", 2}, {"--tag gsm --channels 2", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszArgs);
        RunResult r = RunShell(kTool + " convert '" + strIn + "' '" + strOut + "' " + c.pszArgs);
        EXPECT_EQ(r.nExit, c.nExit);
        EXPECT_NE(r.strErr, "");
        EXPECT_NE(access(strOut.c_str(), F_OK), 0);
    }
    EXPECT_EQ(RunShell(kTool + " convert '" + strIn + "'").nExit, 2);
    EXPECT_EQ(RunShell(kTool + " frobnicate").nExit, 2);
    RunResult help = RunShell(kTool + " --help");
    EXPECT_EQ(help.nExit, 0);
    EXPECT_NE(help.strOut.find("Usage: taktwerk-wave info FILE"), std::string::npos);
}

} // namespace
