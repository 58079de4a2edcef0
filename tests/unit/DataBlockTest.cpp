#include "platform/kernel/Kernel.h"
#include "platform/resources/Resources.h"
#include "wave/DataBlock.h"
#include "wave/FileUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool FileExists(const char* psz)
{
    struct stat st;
    return stat(psz, &st) == 0;
}

std::string UniqueName(const char* pszTag)
{
    return std::string("test-") + pszTag + "-" + std::to_string(getpid());
}

TEST(MemoryBlock, WrapsCallerMemoryWithOneLock)
{
    BYTE buf[10] = {};
    CMemoryBlock block(buf, sizeof(buf), FALSE, TRUE);
    EXPECT_EQ(block.m_nBlockKind, BLOCK_MEMORY);
    EXPECT_EQ(block.m_pData, buf);
    EXPECT_EQ(block.m_cbSize, 10u);
    EXPECT_EQ(block.m_nLocks, 1);
    EXPECT_TRUE(block.m_bReadOnly);
}

TEST(MappedFile, TemporaryNewFileIsDeletedWhenClosed)
{
    char szName[MAX_PATH];
    MakeTempFileName("FB", szName);
    ASSERT_NE(szName[0], 0);
    {
        CMappedFile block(256, szName, TRUE, "", FALSE, TRUE);
        ASSERT_NE(block.m_pData, nullptr);
        EXPECT_EQ(block.m_cbSize, 256u);
        EXPECT_EQ(block.m_nBlockKind, BLOCK_MAPPED_FILE);
        block.m_pData[0] = 42;
        EXPECT_TRUE(FileExists(szName));
    }
    EXPECT_FALSE(FileExists(szName));
}

TEST(MappedFile, LockTwiceUnlockTwice)
{
    char szName[MAX_PATH];
    MakeTempFileName("LK", szName);
    CMappedFile block(4096, szName, TRUE, nullptr, FALSE, FALSE);
    ASSERT_NE(block.m_pData, nullptr);
    EXPECT_EQ(block.m_nLocks, 1);
    block.Lock();
    EXPECT_EQ(block.m_nLocks, 2);
    block.Unlock();
    EXPECT_NE(block.m_pData, nullptr) << "one lock is still held";
    block.Unlock();
    EXPECT_EQ(block.m_pData, nullptr);
    EXPECT_EQ(block.m_hMapping, nullptr);
    block.Lock();
    EXPECT_NE(block.m_pData, nullptr) << "a new lock maps again";
}

TEST(MappedFile, ExistingFileKeepsItsBytesAndSize)
{
    char szName[MAX_PATH];
    MakeTempFileName("EX", szName);
    FILE* f = fopen(szName, "wb");
    fputs("hello", f);
    fclose(f);
    {
        CMappedFile block(0, szName, FALSE, nullptr, TRUE, TRUE);
        ASSERT_NE(block.m_pData, nullptr);
        EXPECT_EQ(block.m_cbSize, 5u);
        EXPECT_EQ(std::memcmp(block.m_pData, "hello", 5), 0);
        EXPECT_TRUE(block.m_bReadOnly);
    }
    EXPECT_TRUE(FileExists(szName)) << "not temporary: the file stays";
    unlink(szName);
}

TEST(MappedFile, EmptyFileAndMissingNamesGiveNoData)
{
    char szName[MAX_PATH];
    MakeTempFileName("EM", szName);
    CMappedFile empty(0, szName, TRUE, nullptr, TRUE, TRUE);
    EXPECT_EQ(empty.m_pData, nullptr);
    EXPECT_EQ(empty.m_nLocks, 1);

    CMappedFile nobody(0, nullptr, FALSE, UniqueName("nobody").c_str(), FALSE, FALSE);
    EXPECT_EQ(nobody.m_pData, nullptr);
    CMappedFile noName(0, nullptr, FALSE, "", FALSE, FALSE);
    EXPECT_EQ(noName.m_pData, nullptr);
    CMappedFile missing(0, "/nonexistent/dir/file", FALSE, nullptr, TRUE, TRUE);
    EXPECT_EQ(missing.m_pData, nullptr);
    EXPECT_EQ(missing.m_nBlockKind, BLOCK_NONE);
    EXPECT_EQ(missing.m_nLocks, 0);
}

TEST(MappedFile, NamedBlockIsSharedWithAnotherProcess)
{
    std::string name = UniqueName("shared");
    char szName[MAX_PATH];
    MakeTempFileName("SH", szName);
    CMappedFile block(256, szName, TRUE, name.c_str(), FALSE, TRUE);
    ASSERT_NE(block.m_pData, nullptr);
    *(volatile DWORD*)block.m_pData = 0;

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child reaches the same memory by name alone and writes a word.
        CMappedFile byName(0, nullptr, FALSE, name.c_str(), FALSE, FALSE);
        if (!byName.m_pData)
            _exit(2);
        *(volatile DWORD*)byName.m_pData = 0xC0FFEE;
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(*(volatile DWORD*)block.m_pData, 0xC0FFEEu);

    // A second block that names the object gets the existing memory.
    char szOther[MAX_PATH];
    MakeTempFileName("SH", szOther);
    CMappedFile second(512, szOther, TRUE, name.c_str(), FALSE, TRUE);
    ASSERT_NE(second.m_pData, nullptr);
    EXPECT_EQ(*(volatile DWORD*)second.m_pData, 0xC0FFEEu);
}

// Sets XDG_RUNTIME_DIR for one scope and puts the old value back.
class CRuntimeDir
{
public:
    explicit CRuntimeDir(const char* pszDir)
    {
        const char* pszOld = getenv("XDG_RUNTIME_DIR");
        m_bHad = pszOld != nullptr;
        m_strOld = pszOld ? pszOld : "";
        if (pszDir)
            setenv("XDG_RUNTIME_DIR", pszDir, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    ~CRuntimeDir()
    {
        if (m_bHad)
            setenv("XDG_RUNTIME_DIR", m_strOld.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

private:
    bool m_bHad;
    std::string m_strOld;
};

// Another user must never be able to put a name where this user's copies
// look for each other: the folder is the user's own, 0700, or not used.
TEST(MappedFile, NamedBlocksLiveInAFolderOnlyTheUserCanWrite)
{
    char szRoot[] = "/tmp/taktwerk-rundir-XXXXXX";
    ASSERT_NE(mkdtemp(szRoot), nullptr);
    std::string root = szRoot;
    std::string fallback = "/tmp/taktwerk-" + std::to_string((unsigned long)geteuid());
    mkdir((root + "/private").c_str(), 0700);
    mkdir((root + "/open").c_str(), 0700);
    chmod((root + "/open").c_str(), 0777);
    mkdir((root + "/group").c_str(), 0770);
    symlink((root + "/private").c_str(), (root + "/linked").c_str());
    bool bRoot = geteuid() == 0;
    if (bRoot) {
        mkdir((root + "/foreign").c_str(), 0700);
        EXPECT_EQ(chown((root + "/foreign").c_str(), 65534, 65534), 0);
    }
    struct Case
    {
        std::string runtime; // "" unset
        std::string expected;
    } cases[] = {
        {root + "/private", root + "/private/TAKTwerk"},
        {root + "/linked", root + "/linked/TAKTwerk"},
        {"", fallback},
        {root + "/open", fallback},
        {root + "/group", fallback},
        {"relative/dir", fallback},
        {root + "/missing", fallback},
        {bRoot ? root + "/foreign" : root + "/open", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runtime);
        CRuntimeDir env(c.runtime.empty() ? nullptr : c.runtime.c_str());
        EXPECT_EQ(GetSharedFolder(), c.expected);
        struct stat st;
        ASSERT_EQ(lstat(c.expected.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, geteuid());
    }
    // A sub-folder planted in a private runtime folder by its owner (a
    // link, or opened up) is not used either.
    mkdir((root + "/planted").c_str(), 0700);
    symlink("/tmp", (root + "/planted/TAKTwerk").c_str());
    {
        CRuntimeDir env((root + "/planted").c_str());
        EXPECT_EQ(GetSharedFolder(), fallback);
    }
    std::string cleanup = "rm -rf '" + root + "'";
    EXPECT_EQ(system(cleanup.c_str()), 0);
}

// Whatever lies under a block's name that is not this user's block is never
// taken for one: the block that creates is made anew, one that only names
// it gets nothing.
TEST(MappedFile, SomethingElseUnderTheNameIsNeverTakenForABlock)
{
    char szRoot[] = "/tmp/taktwerk-rundir-XXXXXX";
    ASSERT_NE(mkdtemp(szRoot), nullptr);
    CRuntimeDir env(szRoot);
    std::string other = std::string(szRoot) + "/other-file";
    {
        FILE* p = fopen(other.c_str(), "wb");
        fputs("planted contents, not a block of ours", p);
        fclose(p);
    }
    struct Case
    {
        const char* pszWhat;
        std::function<bool(const std::string&)> plant;
    } cases[] = {
        {"a link", [&](const std::string& path) { return symlink(other.c_str(), path.c_str()) == 0; }},
        {"a pipe", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }},
        {"an empty file", [](const std::string& path) { return creat(path.c_str(), 0600) >= 0; }},
        {"another user's file",
         [](const std::string& path) {
             int fd = creat(path.c_str(), 0644);
             bool bOk = fd >= 0 && write(fd, "xxxxxxxx", 8) == 8 && fchown(fd, 65534, 65534) == 0;
             close(fd);
             return bOk;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::string name = UniqueName("planted");
        std::string path = SharedBlockPath(name.c_str());
        ASSERT_FALSE(path.empty());
        if (!c.plant(path)) {
            unlink(path.c_str());
            if (geteuid() != 0 && std::string(c.pszWhat) == "another user's file")
                continue; // only root can give a file away
            FAIL() << "could not plant " << c.pszWhat;
        }
        CMappedFile byName(0, nullptr, FALSE, name.c_str(), FALSE, FALSE);
        EXPECT_EQ(byName.m_pData, nullptr);

        char szFile[MAX_PATH];
        MakeTempFileName("SH", szFile);
        CMappedFile block(256, szFile, TRUE, name.c_str(), FALSE, TRUE);
        ASSERT_NE(block.m_pData, nullptr);
        EXPECT_EQ(block.m_pData[0], 0) << "the planted contents were taken";
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // And now it is this user's block: another process reaches it.
        CMappedFile again(0, nullptr, FALSE, name.c_str(), FALSE, FALSE);
        EXPECT_NE(again.m_pData, nullptr);
    }
    struct stat st;
    EXPECT_EQ(stat(other.c_str(), &st), 0) << "the link's target is left alone";
    EXPECT_EQ(st.st_size, 37);
    std::string cleanup = std::string("rm -rf '") + szRoot + "'";
    EXPECT_EQ(system(cleanup.c_str()), 0);
}

// A block appears under its name only once it holds its file's contents,
// and closing the block that made it gives the name up.
TEST(MappedFile, ANamedBlockAppearsWholeAndGoesWithItsMaker)
{
    std::string name = UniqueName("whole");
    std::string path = SharedBlockPath(name.c_str());
    char szFile[MAX_PATH];
    MakeTempFileName("SH", szFile);
    {
        FILE* p = fopen(szFile, "wb");
        fputs("filled before it is seen", p);
        fclose(p);
    }
    {
        CMappedFile block(0, szFile, TRUE, name.c_str(), FALSE, TRUE);
        ASSERT_NE(block.m_pData, nullptr);
        CMappedFile byName(0, nullptr, FALSE, name.c_str(), FALSE, FALSE);
        ASSERT_NE(byName.m_pData, nullptr);
        EXPECT_EQ(std::string((char*)byName.m_pData, 24), "filled before it is seen");
        // No half-made file is left beside it.
        std::string dir = path.substr(0, path.rfind('/'));
        std::string list = "ls -A '" + dir + "' | grep -q '^\\." + name + "'";
        EXPECT_NE(system(list.c_str()), 0);
    }
    EXPECT_FALSE(FileExists(path.c_str()));
    EXPECT_FALSE(FileExists(szFile));
}

TEST(ResourceBlock, FindsResourcesByNameWithoutCase)
{
    CResourceBlock block(GetModuleInstance(), MAKEINTRESOURCE(150), RT_DIALOG);
    ASSERT_NE(block.m_pData, nullptr);
    EXPECT_EQ(block.m_nBlockKind, BLOCK_RESOURCE);
    EXPECT_GT(block.m_cbSize, 0u);
    EXPECT_TRUE(block.m_bReadOnly);
    CResourceBlock lower(GetModuleInstance(), MAKEINTRESOURCE(150), "dialog");
    EXPECT_EQ(lower.m_pData, block.m_pData);
    CResourceBlock missing(GetModuleInstance(), "NOSUCH", RT_WAVE);
    EXPECT_EQ(missing.m_pData, nullptr);
    EXPECT_EQ(missing.m_nBlockKind, BLOCK_NONE);
}

TEST(TempFileName, CreatesAnEmptyPrivateFileWithThePrefix)
{
    char szName[MAX_PATH];
    MakeTempFileName("FBXYZ", szName);
    ASSERT_NE(szName[0], 0);
    std::string name = szName;
    std::string base = name.substr(name.rfind('/') + 1);
    EXPECT_EQ(base.substr(0, 3), "FBX") << "only three characters of the prefix";
    struct stat st;
    ASSERT_EQ(stat(szName, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    unlink(szName);

    MakeTempFileName(nullptr, szName);
    base = std::string(szName).substr(std::string(szName).rfind('/') + 1);
    EXPECT_EQ(base.substr(0, 3), "TMP");
    unlink(szName);
}

TEST(TempFileName, UsesTmpdirAndFallsBackToTmp)
{
    const char* pszOld = getenv("TMPDIR");
    std::string old = pszOld ? pszOld : "";
    char szDir[] = "/tmp/taktwerk-tmpdir-XXXXXX";
    ASSERT_NE(mkdtemp(szDir), nullptr);
    setenv("TMPDIR", szDir, 1);
    char szName[MAX_PATH];
    MakeTempFileName("FB", szName);
    EXPECT_EQ(std::string(szName).substr(0, strlen(szDir) + 1), std::string(szDir) + "/");
    unlink(szName);
    setenv("TMPDIR", "/nonexistent-dir", 1);
    MakeTempFileName("FB", szName);
    EXPECT_EQ(std::string(szName).substr(0, 7), "/tmp/FB");
    unlink(szName);
    rmdir(szDir);
    if (pszOld)
        setenv("TMPDIR", old.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// Pages made unreadable show which pages TouchPages reads: reading one
// of them ends the process.
class TouchPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_p = GetSystemPageSize();
        m_pMem = (BYTE*)mmap(nullptr, 64 * m_p, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(m_pMem, MAP_FAILED);
    }
    void TearDown() override { munmap(m_pMem, 64 * m_p); }
    void Forbid(int nPage) { mprotect(m_pMem + nPage * m_p, m_p, PROT_NONE); }

    DWORD m_p = 0;
    BYTE* m_pMem = nullptr;
};

TEST_F(TouchPagesTest, SixteenPagesOrFewerAreNotRead)
{
    for (int i = 0; i < 16; i++)
        Forbid(i);
    TouchPages(m_pMem, 16 * m_p);
    TouchPages(m_pMem, 0);
}

TEST_F(TouchPagesTest, NothingBeyondTheRangeIsRead)
{
    Forbid(40);
    Forbid(41);
    TouchPages(m_pMem, 40 * m_p);
    TouchPages(m_pMem + 1, 40 * m_p); // a partial first page is skipped too
}

TEST_F(TouchPagesTest, EveryPageOfALongRangeIsRead)
{
    Forbid(20);
    EXPECT_DEATH(TouchPages(m_pMem, 40 * m_p), "");
}

TEST_F(TouchPagesTest, MiddlePagesOfAShortRangeAreLeftOut)
{
    // 20 whole pages: pages 4 to 15 are not read.
    Forbid(10);
    TouchPages(m_pMem, 20 * m_p);
    Forbid(3);
    EXPECT_DEATH(TouchPages(m_pMem, 20 * m_p), "");
}

} // namespace
