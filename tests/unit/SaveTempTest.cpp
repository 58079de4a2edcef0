// The temporaries a save and an export leave beside their target when the
// program is killed half-way, and the clean-up by the next save of the same
// file: a dead writer's temporary goes (a zombie and a pid used again count
// as dead), a live writer's, another user's and every other name stay.
#include "TestFiles.h"
#include "model/PatternFile.h"
#include "platform/kernel/ProcessInfo.h"
#include "wave/SaveTemp.h"
#include "wave/WaveWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string NewDir()
{
    return testsupport::ScratchDir("savetemp");
}

std::set<std::string> Names(const std::string& strDir)
{
    return testsupport::FolderNames(strDir);
}

std::string WriterName(const std::string& strTarget, pid_t pid, unsigned long long ullStart)
{
    return SaveTempPrefix(strTarget) + std::to_string(pid) + "-" + std::to_string(ullStart) + "-Ab12Cd";
}

unsigned long long StartOf(pid_t pid)
{
    unsigned long long ull = 0;
    EXPECT_TRUE(GetProcessStartTime(pid, ull)) << pid;
    return ull;
}

// A child that has ended and been reaped: its pid names nobody now.
pid_t DeadPid(unsigned long long& ullStart)
{
    pid_t pid = fork();
    if (pid == 0) {
        pause();
        _exit(0);
    }
    ullStart = StartOf(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return pid;
}

bool IsZombie(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t n = s.rfind(')');
    return n != std::string::npos && n + 2 < s.size() && s[n + 2] == 'Z';
}

WAVEFORMATEX Pcm16()
{
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = 1;
    wfx.nSamplesPerSec = 8000;
    wfx.wBitsPerSample = 16;
    wfx.nBlockAlign = 2;
    wfx.nAvgBytesPerSec = 16000;
    return wfx;
}

bool ExportTo(const std::string& strPath)
{
    WAVEFORMATEX wfx = Pcm16();
    CWaveWriter writer;
    short as[100] = {};
    return writer.Begin(strPath.c_str(), &wfx) && writer.Write(as, sizeof(as)) && writer.Commit();
}

} // namespace

TEST(SaveTemp, TheProcessCheckTellsTheLivingFromZombiesAndReusedNumbers)
{
    unsigned long long ullSelf = StartOf(getpid());
    EXPECT_TRUE(IsProcessRunning(getpid(), ullSelf));
    EXPECT_FALSE(IsProcessRunning(getpid(), ullSelf + 1)) << "the number given to a later process";
    unsigned long long ullDead = 0;
    pid_t dead = DeadPid(ullDead);
    EXPECT_FALSE(IsProcessRunning(dead, ullDead));

    pid_t zombie = fork();
    if (zombie == 0)
        _exit(0);
    for (int i = 0; i < 200 && !IsZombie(zombie); i++)
        usleep(5000);
    ASSERT_TRUE(IsZombie(zombie));
    unsigned long long ullZombie = StartOf(zombie);
    EXPECT_FALSE(IsProcessRunning(zombie, ullZombie)) << "a zombie does not run";
    waitpid(zombie, nullptr, 0);
}

TEST(SaveTemp, ASaveRemovesOnlyTheTemporariesOfDeadWritersOfTheSameFile)
{
    std::string strDir = NewDir();
    const std::string strTarget = "song.tkw";
    unsigned long long ullDead = 0;
    pid_t dead = DeadPid(ullDead);
    unsigned long long ullSelf = StartOf(getpid());
    pid_t parent = getppid();
    unsigned long long ullParent = StartOf(parent);
    struct Case
    {
        const char* pszWhat;
        std::string strName;
        bool bStays;
    } cases[] = {
        {"a dead writer", WriterName(strTarget, dead, ullDead), false},
        {"a pid now used by another process", WriterName(strTarget, parent, ullParent + 7), false},
        {"a live writer (this process)", WriterName(strTarget, getpid(), ullSelf), true},
        {"a live writer (the parent)", WriterName(strTarget, parent, ullParent), true},
        {"a dead writer of another file", WriterName("other.tkw", dead, ullDead), true},
        {"a dead writer of a longer name", WriterName("song.tkw.bak", dead, ullDead), true},
        {"the user's own file", ".song.tkw.taktwerk-notes", true},
        {"a name with a bad tail", SaveTempPrefix(strTarget) + std::to_string(dead) + "-1-Ab12", true},
        {"an older save's temporary", ".taktwerk-save-Ab12Cd", true},
    };
    for (const Case& c : cases)
        std::ofstream(strDir + "/" + c.strName) << "left over";
    PatternData d;
    d.nGrid[0][0] = 1;
    std::string err;
    ASSERT_TRUE(SavePatternFile((strDir + "/" + strTarget).c_str(), d, err)) << err;
    std::set<std::string> names = Names(strDir);
    for (const Case& c : cases)
        EXPECT_EQ(names.count(c.strName), c.bStays ? 1u : 0u) << c.pszWhat;
    EXPECT_EQ(names.count(strTarget), 1u);
    EXPECT_EQ(names.size(), 1 + std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return c.bStays; }))
        << "the save left no temporary of its own";

    // Another user's temporary is not ours to judge, even of a dead writer.
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's file needs root to make";
    std::string strForeign = strDir + "/" + WriterName(strTarget, dead, ullDead);
    std::ofstream(strForeign) << "theirs";
    ASSERT_EQ(chown(strForeign.c_str(), 54321, 54321), 0);
    ASSERT_TRUE(SavePatternFile((strDir + "/" + strTarget).c_str(), d, err)) << err;
    EXPECT_EQ(access(strForeign.c_str(), F_OK), 0) << "another user's temporary stayed";
}

TEST(SaveTemp, AnExportKilledHalfWayIsClearedByTheNextSaveOnceItsCopyIsGone)
{
    std::string strDir = NewDir();
    std::string strTarget = strDir + "/take.wav";
    int aPipe[2];
    ASSERT_EQ(pipe(aPipe), 0);
    pid_t child = fork();
    if (child == 0) {
        // An export that stops half-way, as one stops under SIGKILL.
        WAVEFORMATEX wfx = Pcm16();
        CWaveWriter* pWriter = new CWaveWriter;
        short as[100] = {};
        bool bBegun = pWriter->Begin(strTarget.c_str(), &wfx) && pWriter->Write(as, sizeof(as));
        char ch = bBegun ? 'y' : 'n';
        (void)!write(aPipe[1], &ch, 1);
        pause();
        _exit(0);
    }
    char ch = 0;
    ASSERT_EQ(read(aPipe[0], &ch, 1), 1);
    close(aPipe[0]);
    close(aPipe[1]);
    ASSERT_EQ(ch, 'y');
    std::set<std::string> before = Names(strDir);
    ASSERT_EQ(before.size(), 1u);
    std::string strTemp = *before.begin();
    EXPECT_EQ(strTemp.rfind(SaveTempPrefix("take.wav") + std::to_string(child) + "-", 0), 0u) << strTemp;

    // While that copy runs, an export of the same file leaves its temporary.
    ASSERT_TRUE(ExportTo(strTarget));
    EXPECT_EQ(Names(strDir), (std::set<std::string>{strTemp, "take.wav"}));

    kill(child, SIGKILL);
    for (int i = 0; i < 200 && !IsZombie(child); i++)
        usleep(5000);
    ASSERT_TRUE(IsZombie(child)) << "not reaped yet, as after a crash under a parent that waits";
    ASSERT_TRUE(ExportTo(strTarget));
    EXPECT_EQ(Names(strDir), (std::set<std::string>{"take.wav"}));
    waitpid(child, nullptr, 0);
}

TEST(SaveTemp, ALongTargetNameStillSaves)
{
    std::string strDir = NewDir();
    std::string strName(240, 'n');
    strName += ".tkw";
    PatternData d;
    std::string err;
    ASSERT_TRUE(SavePatternFile((strDir + "/" + strName).c_str(), d, err)) << err;
    ASSERT_TRUE(ExportTo(strDir + "/" + strName + ".wav"));
    EXPECT_EQ(Names(strDir), (std::set<std::string>{strName, strName + ".wav"}));
}
