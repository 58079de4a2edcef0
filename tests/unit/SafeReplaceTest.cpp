// Replacing a file safely, the one way the pattern save, the wave writer and
// the desktop files write: the target changes only whole, keeps its
// permissions, is reached through a link, and stays as it was on failure.
#include "TestFiles.h"
#include "wave/SafeReplace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

typedef std::vector<unsigned char> Bytes;

mode_t ModeOf(const std::string& strPath)
{
    struct stat st = {};
    stat(strPath.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(SafeReplace, TheTargetChangesWholeAndKeepsItsPermissions)
{
    std::string strDir = ScratchDir("safereplace");
    std::string strFile = strDir + "/pattern.tkw";
    struct Case
    {
        const char* pszWhat;
        bool bExisting;
        mode_t modeBefore, modeAfter;
    } cases[] = {
        {"a new file takes the usual permissions", false, 0, 0666 & ~[] { mode_t m = umask(0); umask(m); return m; }()},
        {"an old file keeps its own", true, 0640, 0640},
        {"even a read-only one", true, 0444, 0444},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        unlink(strFile.c_str());
        if (c.bExisting) {
            ASSERT_TRUE(WriteWholeFile(strFile, Bytes{'o', 'l', 'd'}));
            chmod(strFile.c_str(), c.modeBefore);
        }
        CSafeReplace replace;
        ASSERT_TRUE(replace.Begin(strFile.c_str()));
        ASSERT_TRUE(replace.Write("new bytes", 9));
        // Until the commit the target is what it was.
        EXPECT_EQ(Slurp(strFile), c.bExisting ? Bytes({'o', 'l', 'd'}) : Bytes());
        EXPECT_EQ(FolderNames(strDir).size(), c.bExisting ? 2u : 1u);
        ASSERT_TRUE(replace.Commit());
        EXPECT_EQ(Slurp(strFile), Bytes({'n', 'e', 'w', ' ', 'b', 'y', 't', 'e', 's'}));
        EXPECT_EQ(ModeOf(strFile), c.modeAfter);
        EXPECT_EQ(FolderNames(strDir), std::set<std::string>({"pattern.tkw"}));
    }
}

TEST(SafeReplace, ThroughALinkTheFileItNamesIsReplacedAndTheLinkStays)
{
    std::string strDir = ScratchDir("safereplace");
    ASSERT_EQ(mkdir((strDir + "/real").c_str(), 0700), 0);
    std::string strReal = strDir + "/real/drums.desktop";
    ASSERT_TRUE(WriteWholeFile(strReal, Bytes{'o', 'l', 'd'}));
    ASSERT_EQ(symlink("real/drums.desktop", (strDir + "/link.desktop").c_str()), 0);
    EXPECT_EQ(ReplaceFileWith((strDir + "/link.desktop").c_str(), "new", 3), 0);
    struct stat st;
    ASSERT_EQ(lstat((strDir + "/link.desktop").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Slurp(strReal), Bytes({'n', 'e', 'w'}));
    // The temporary was made beside the real file, and went.
    EXPECT_EQ(FolderNames(strDir + "/real"), std::set<std::string>({"drums.desktop"}));
}

TEST(SafeReplace, AFailureLeavesTheOldFileAndNoTemporary)
{
    std::string strDir = ScratchDir("safereplace");
    std::string strFile = strDir + "/kept.wav";
    ASSERT_TRUE(WriteWholeFile(strFile, Bytes{'o', 'l', 'd'}));
    {
        // Abandoned, explicitly or by going out of scope.
        CSafeReplace replace;
        ASSERT_TRUE(replace.Begin(strFile.c_str()));
        ASSERT_TRUE(replace.Write("half", 4));
    }
    EXPECT_EQ(Slurp(strFile), Bytes({'o', 'l', 'd'}));
    EXPECT_EQ(FolderNames(strDir), std::set<std::string>({"kept.wav"}));
    // A folder that takes no file: nothing begins, errno says why.
    EXPECT_EQ(ReplaceFileWith((strDir + "/no/such/folder/x").c_str(), "x", 1), ENOENT);
    if (geteuid() != 0) {
        chmod(strDir.c_str(), 0500);
        EXPECT_EQ(ReplaceFileWith(strFile.c_str(), "new", 3), EACCES);
        chmod(strDir.c_str(), 0700);
        EXPECT_EQ(Slurp(strFile), Bytes({'o', 'l', 'd'}));
    }
    // The rename fails when a folder stands where the file would go.
    ASSERT_EQ(mkdir((strDir + "/taken").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((strDir + "/taken/inside").c_str(), 0700), 0);
    CSafeReplace replace;
    ASSERT_TRUE(replace.Begin((strDir + "/taken").c_str()));
    ASSERT_TRUE(replace.Write("x", 1));
    EXPECT_FALSE(replace.Commit());
    EXPECT_TRUE(replace.RenameFailed());
    EXPECT_EQ(FolderNames(strDir), std::set<std::string>({"kept.wav", "taken"}));
}

} // namespace
