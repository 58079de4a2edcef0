// taktwerk-wave under faults from outside: messages for files it cannot
// use, a file-size limit, an input cut short while it is read, and output
// paths that are symbolic links.
#include "TestFiles.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kTool = TAKTWERK_BINARY_DIR "/src/cli/taktwerk-wave";
const std::string kFixtures = TAKTWERK_FIXTURES "/wave/";

struct RunResult
{
    int nExit;
    std::string strErr;
};

std::string Slurp(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Spit(const std::string& strPath, const std::string& strBytes)
{
    std::ofstream(strPath, std::ios::binary) << strBytes;
}

// A fresh folder per test, so "nothing else was left behind" can be checked.
std::string NewDir()
{
    return testsupport::ScratchDir("clifaults");
}

int CountEntries(const std::string& strDir)
{
    return (int)testsupport::FolderNames(strDir).size();
}

RunResult RunIn(const std::string& strCommand, const std::string& strDir)
{
    std::string strErr = strDir + "/../stderr-" + std::to_string(getpid());
    int nStatus = system(("cd '" + strDir + "' && " + strCommand + " >/dev/null 2>" + strErr + " </dev/null").c_str());
    RunResult r = {WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1, Slurp(strErr)};
    unlink(strErr.c_str());
    return r;
}

std::string Le(unsigned v, int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += (char)(v >> (8 * i));
    return s;
}

std::string Chunk(const std::string& strId, const std::string& strData)
{
    return strId + Le((unsigned)strData.size(), 4) + strData + (strData.size() & 1 ? std::string(1, 0) : "");
}

std::string Riff(const std::string& strBody)
{
    return "RIFF" + Le((unsigned)strBody.size() + 4, 4) + "WAVE" + strBody;
}

std::string Fmt(unsigned wTag, unsigned wBits, unsigned wAlign, unsigned dwByteRate)
{
    return Chunk("fmt ", Le(wTag, 2) + Le(1, 2) + Le(8000, 4) + Le(dwByteRate, 4) + Le(wAlign, 2) + Le(wBits, 2) +
                             (wTag == 1 ? "" : Le(0, 2)));
}

TEST(CliFaults, SaysWhatIsWrongWithAFile)
{
    std::string strDir = NewDir();
    std::string strPcm = Fmt(1, 16, 2, 16000);
    struct Case
    {
        const char* pszName;
        std::string strBytes;
        const char* pszCommand;
        const char* pszSays;
    } cases[] = {
        {"empty-data.wav", Riff(strPcm + Chunk("data", "")), "info", "holds no sound: its \"data\" chunk is empty"},
        {"no-fmt.wav", Riff(Chunk("data", std::string(40, 0))), "info", "it has no \"fmt \" chunk"},
        {"no-data.wav", Riff(strPcm), "info", "it has no \"data\" chunk"},
        {"cut.wav", Riff(strPcm + "data" + Le(1000, 4) + std::string(100, 0)), "info",
         "is cut short: its sound data runs past the end of the file"},
        {"g721.wav", Riff(Fmt(0x40, 4, 1, 4000) + Chunk("data", std::string(400, 0x11))), "convert",
         "holds format 0x0040 8000 Hz 4-bit mono, which taktwerk-wave cannot convert"},
        {"text.wav", "just some text\n", "info", "is not a wave file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        Spit(strDir + "/" + c.pszName, c.strBytes);
        std::string strArgs = std::string(c.pszCommand) == "convert" ? std::string(" out.wav") : "";
        RunResult r = RunIn(kTool + " " + c.pszCommand + " " + c.pszName + strArgs, strDir);
        EXPECT_EQ(r.nExit, 1);
        EXPECT_NE(r.strErr.find(c.pszSays), std::string::npos) << r.strErr;
    }
    // The valid wave of unknown format is still described by info.
    EXPECT_EQ(RunIn(kTool + " info g721.wav", strDir).nExit, 0);
    EXPECT_NE(access((strDir + "/out.wav").c_str(), F_OK), 0);
}

TEST(CliFaults, AFileSizeLimitFailsTheWriteAndKeepsTheOldFile)
{
    std::string strDir = NewDir();
    Spit(strDir + "/in.wav", Riff(Fmt(1, 16, 2, 16000) + Chunk("data", std::string(400000, 1))));
    Spit(strDir + "/out.wav", "the old file");
    // ulimit -f counts blocks of 512 bytes: 100 KB, well below the output.
    RunResult r = RunIn("ulimit -f 200 && " + kTool + " convert in.wav out.wav", strDir);
    EXPECT_EQ(r.nExit, 1) << "a signal would give no exit status";
    EXPECT_NE(r.strErr.find("File too large"), std::string::npos) << r.strErr;
    EXPECT_EQ(Slurp(strDir + "/out.wav"), "the old file");
    EXPECT_EQ(CountEntries(strDir), 2) << "no temporary file is left";
}

TEST(CliFaults, AnInputCutShortWhileItIsReadEndsWithAMessage)
{
    // Ten minutes of stereo into MS ADPCM take long enough to be cut into.
    std::string strDir = NewDir();
    const unsigned cbData = 600u * 44100 * 4;
    {
        std::ofstream out(strDir + "/in.wav", std::ios::binary);
        out << "RIFF" << Le(cbData + 36, 4) << "WAVE"
            << Chunk("fmt ", Le(1, 2) + Le(2, 2) + Le(44100, 4) + Le(44100 * 4, 4) + Le(4, 2) + Le(16, 2)) << "data"
            << Le(cbData, 4);
        std::string strSecond;
        for (int i = 0; i < 44100; i++)
            strSecond += Le((unsigned)(i * 37 % 20000), 2) + Le((unsigned)(i * 53 % 20000), 2);
        for (int s = 0; s < 600; s++)
            out << strSecond;
    }
    pid_t pid = fork();
    if (pid == 0) {
        usleep(100000);
        truncate((strDir + "/in.wav").c_str(), 4000000);
        _exit(0);
    }
    RunResult r = RunIn(kTool + " convert in.wav out.wav --tag ms-adpcm", strDir);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(r.nExit, 1) << r.strErr;
    EXPECT_NE(r.strErr.find("\"in.wav\""), std::string::npos) << r.strErr;
    EXPECT_NE(r.strErr.find("cut short"), std::string::npos) << r.strErr;
    EXPECT_EQ(CountEntries(strDir), 1) << "neither output nor temporary file";
}

TEST(CliFaults, WritingThroughALinkReplacesTheFileItNames)
{
    std::string strDir = NewDir();
    mkdir((strDir + "/sounds").c_str(), 0755);
    mkdir((strDir + "/links").c_str(), 0755);
    Spit(strDir + "/sounds/kick.wav", "old");
    chmod((strDir + "/sounds/kick.wav").c_str(), 0640);
    struct Case
    {
        const char* pszLink;
        const char* pszTarget; // as the link holds it
        const char* pszFile;   // the file that must receive the sound
        mode_t mode;
    } cases[] = {
        {"links/kick.wav", "../sounds/kick.wav", "sounds/kick.wav", 0640},
        {"links/new.wav", "../sounds/new.wav", "sounds/new.wav", 0},
        {"links/chain.wav", "kick.wav", "sounds/kick.wav", 0640},
    };
    symlink("../sounds/kick.wav", (strDir + "/links/kick.wav").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLink);
        std::string strLink = strDir + "/" + c.pszLink;
        if (access(strLink.c_str(), F_OK) != 0 || std::string(c.pszLink) != "links/kick.wav") {
            unlink(strLink.c_str());
            ASSERT_EQ(symlink(c.pszTarget, strLink.c_str()), 0);
        }
        RunResult r = RunIn(kTool + " convert '" + kFixtures + "pcm8-mono.wav' " + c.pszLink, strDir);
        ASSERT_EQ(r.nExit, 0) << r.strErr;
        struct stat st;
        ASSERT_EQ(lstat(strLink.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
        ASSERT_EQ(stat((strDir + "/" + c.pszFile).c_str(), &st), 0);
        EXPECT_EQ(Slurp(strDir + "/" + c.pszFile).substr(0, 4), "RIFF");
        if (c.mode)
            EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
    EXPECT_EQ(CountEntries(strDir + "/sounds"), 2) << "no temporary file beside the targets";
    EXPECT_EQ(CountEntries(strDir + "/links"), 3);
}

} // namespace
