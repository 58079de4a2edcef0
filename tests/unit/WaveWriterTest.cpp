#include "platform/acm/AcmFormat.h"
#include "wave/DataBlock.h"
#include "wave/Wave.h"
#include "wave/WaveFormat.h"
#include "wave/WaveWriter.h"

#include "RiffBytes.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace wavetest;

struct ScratchDir
{
    ScratchDir()
    {
        std::string t = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/wavewriter-XXXXXX";
        strPath = mkdtemp(t.data()) ? t : "";
    }
    ~ScratchDir()
    {
        for (const std::string& name : Names())
            unlink((strPath + "/" + name).c_str());
        rmdir(strPath.c_str());
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(strPath.c_str())) {
            while (dirent* e = readdir(d)) {
                if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                    names.push_back(e->d_name);
            }
            closedir(d);
        }
        return names;
    }
    std::string strPath;
};

Bytes ReadFile(const std::string& strPath)
{
    return testsupport::Slurp(strPath);
}

DWORD LE32(const Bytes& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((DWORD)b[at + 3] << 24);
}

TEST(WaveWriter, WritesWhatTheReaderReadsBack)
{
    struct Case
    {
        const char* pszWhat;
        std::vector<BYTE> format;
        DWORD cbData;
        bool bFact;
    };
    const Case cases[] = {
        {"16-bit stereo PCM", MakePcmFormat(WAVE_FORMAT_PCM, 22050, 16, 2), 4000, false},
        {"8-bit mono PCM, odd length", MakePcmFormat(WAVE_FORMAT_PCM, 8000, 8, 1), 1001, false},
        {"IMA ADPCM with its extra bytes", MakeImaAdpcmFormat(22050, 1), 1024, true},
        {"MS ADPCM with its coefficients", MakeMsAdpcmFormat(11025, 2), 512, true},
        {"float", MakePcmFormat(WAVE_FORMAT_IEEE_FLOAT, 48000, 32, 1), 400, true},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const WAVEFORMATEX* pwfx = reinterpret_cast<const WAVEFORMATEX*>(c.format.data());
        std::string strPath = dir.strPath + "/out.wav";
        Bytes data = Counting(c.cbData);
        CWaveWriter writer;
        ASSERT_TRUE(writer.Begin(strPath.c_str(), pwfx)) << writer.GetError();
        writer.SetInfo("INAM", "Groove");
        writer.SetInfo("ICMT", "");
        writer.SetInfo("ISFT", "something else");
        writer.SetFrameCount(777);
        ASSERT_TRUE(writer.Write(data.data(), 1));
        ASSERT_TRUE(writer.Write(data.data() + 1, c.cbData - 1));
        ASSERT_TRUE(writer.Commit()) << writer.GetError();

        Bytes file = ReadFile(strPath);
        ASSERT_GE(file.size(), 44u);
        EXPECT_EQ(LE32(file, 4), file.size() - 8);
        CWave wave(1, nullptr);
        ASSERT_TRUE(wave.LoadFromMemory(file.data(), (DWORD)file.size()));
        ASSERT_EQ(GetWaveFormatSize(wave.m_pFormat), GetWaveFormatSize(pwfx));
        EXPECT_EQ(memcmp(wave.m_pFormat, pwfx, GetWaveFormatSize(pwfx)), 0);
        EXPECT_EQ(wave.m_cbData, c.cbData);
        EXPECT_EQ(memcmp(wave.m_pData, data.data(), c.cbData), 0);
        ASSERT_NE(wave.m_apInfo[FindInfoId("ISFT")], nullptr);
        EXPECT_STREQ(*wave.m_apInfo[FindInfoId("ISFT")], "TAKTwerk");
        ASSERT_NE(wave.m_apInfo[FindInfoId("INAM")], nullptr);
        EXPECT_STREQ(*wave.m_apInfo[FindInfoId("INAM")], "Groove");
        EXPECT_EQ(wave.m_apInfo[FindInfoId("ICMT")], nullptr);
        auto fact = std::search(file.begin(), file.end(), std::begin("fact"), std::begin("fact") + 4);
        EXPECT_EQ(fact != file.end(), c.bFact);
        if (c.bFact) {
            EXPECT_EQ(LE32(file, fact - file.begin() + 8), 777u);
        }
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.wav"});
}

TEST(WaveWriter, AbandonedWriteLeavesNothing)
{
    ScratchDir dir;
    std::string strPath = dir.strPath + "/never.wav";
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, 8000, 8, 1);
    {
        CWaveWriter writer;
        ASSERT_TRUE(writer.Begin(strPath.c_str(), &wfx));
        ASSERT_TRUE(writer.Write("abc", 3));
    }
    EXPECT_TRUE(dir.Names().empty());
    CWaveWriter writer;
    EXPECT_FALSE(writer.Begin((dir.strPath + "/no/such/folder/x.wav").c_str(), &wfx));
    EXPECT_NE(std::string(writer.GetError()).find("x.wav"), std::string::npos);
    EXPECT_FALSE(writer.Begin(dir.strPath.c_str(), &wfx));
    EXPECT_NE(std::string(writer.GetError()).find(strerror(EISDIR)), std::string::npos) << writer.GetError();
    EXPECT_TRUE(dir.Names().empty());
}

TEST(WaveWriter, FailedWriteKeepsTheOldFileAndSaysWhy)
{
    ScratchDir dir;
    std::string strPath = dir.strPath + "/song.wav";
    std::ofstream(strPath, std::ios::binary) << "the old file";
    // A child with a small file-size limit: writing past it fails as a full disk would.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        WAVEFORMATEX wfx;
        InitPcmFormat(&wfx, 8000, 16, 1);
        CWaveWriter writer;
        Bytes data(64 * 1024, 1);
        BOOL bOk = writer.Begin(strPath.c_str(), &wfx) && writer.Write(data.data(), (DWORD)data.size()) &&
                   writer.Commit();
        std::string strError = writer.GetError();
        (void)!write(fds[1], strError.data(), strError.size());
        _exit(bOk ? 0 : 3);
    }
    close(fds[1]);
    char buf[512] = {};
    (void)!read(fds[0], buf, sizeof(buf) - 1);
    close(fds[0]);
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 3);
    EXPECT_NE(std::string(buf).find("song.wav"), std::string::npos) << buf;
    EXPECT_NE(std::string(buf).find(strerror(EFBIG)), std::string::npos) << buf;
    Bytes old = ReadFile(strPath);
    EXPECT_EQ(std::string(old.begin(), old.end()), "the old file");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.wav"});
}

} // namespace
