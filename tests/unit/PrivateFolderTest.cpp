// The state folder where the path to it may be shared with other users: a
// folder that is not the user's own is refused, and the recovery file is
// read and written inside it without following a link planted at its name.
#include "model/PatternFile.h"
#include "platform/kernel/PrivateFolder.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string NewDir()
{
    return testsupport::ScratchDir("privfolder");
}

using testsupport::SlurpText;

} // namespace

TEST(PrivateFolder, IsMadeForTheUserAloneAndRefusedWhenOthersCanReachIt)
{
    std::string strBase = NewDir();
    chmod(strBase.c_str(), 0777);
    mkdir((strBase + "/open").c_str(), 0700);
    chmod((strBase + "/open").c_str(), 0777);
    mkdir((strBase + "/group").c_str(), 0700);
    chmod((strBase + "/group").c_str(), 0770);
    mkdir((strBase + "/good").c_str(), 0700);
    symlink("good", (strBase + "/link").c_str());
    std::ofstream(strBase + "/file") << "x";
    struct Case
    {
        const char* pszName;
        const char* pszWhy; // "" when accepted
    } cases[] = {
        {"new/state/TAKTwerk", ""},
        {"good", ""},
        {"open", "can be written by other users"},
        {"group", "can be written by other users"},
        {"link", "is a link"},
        {"file", "is not a folder"},
    };
    mode_t oldMask = umask(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::string strWhy;
        int fd = OpenPrivateFolder(strBase + "/" + c.pszName, strWhy);
        EXPECT_EQ(strWhy, c.pszWhy);
        EXPECT_EQ(fd >= 0, *c.pszWhy == 0);
        if (fd >= 0) {
            struct stat st;
            ASSERT_EQ(fstat(fd, &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u) << "made 0700 whatever the umask";
            close(fd);
        }
    }
    umask(oldMask);
    struct stat st;
    ASSERT_EQ(stat((strBase + "/new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a missing parent is made private too";
}

TEST(PrivateFolder, AnotherUsersFolderIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a folder of another user needs root to make; the program test covers it with two users";
    std::string strBase = NewDir();
    std::string strDir = strBase + "/TAKTwerk";
    mkdir(strDir.c_str(), 0700);
    ASSERT_EQ(chown(strDir.c_str(), 54321, 54321), 0);
    std::string strWhy;
    EXPECT_EQ(OpenPrivateFolder(strDir, strWhy), -1);
    EXPECT_EQ(strWhy, "belongs to another user");
}

TEST(PrivateFolder, TheRecoveryWriteReplacesALinkAtItsNameAndNeverWritesThroughIt)
{
    std::string strBase = NewDir();
    std::string strVictim = strBase + "/victim.txt";
    std::ofstream(strVictim) << "the user's own file";
    std::string strWhy;
    int fd = OpenPrivateFolder(strBase + "/state", strWhy);
    ASSERT_GE(fd, 0) << strWhy;
    ASSERT_EQ(symlink(strVictim.c_str(), (strBase + "/state/recovery.tkw").c_str()), 0);

    PatternData d, loaded;
    std::string err;
    EXPECT_FALSE(LoadPatternFileAt(fd, "recovery.tkw", loaded, err)) << "a link is not read";
    d.nGrid[3][3] = 1;
    PatternOrigin origin{"/home/me/groove.tkw", true};
    ASSERT_TRUE(SavePatternFileAt(fd, "recovery.tkw", d, &origin, err)) << err;
    EXPECT_EQ(SlurpText(strVictim), "the user's own file");
    struct stat st;
    ASSERT_EQ(lstat((strBase + "/state/recovery.tkw").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    PatternOrigin back;
    ASSERT_TRUE(LoadPatternFileAt(fd, "recovery.tkw", loaded, err, &back)) << err;
    EXPECT_EQ(loaded.nGrid[3][3], 1);
    EXPECT_EQ(back.strPath, origin.strPath);

    // A FIFO at the name neither blocks the read nor passes for a pattern.
    unlinkat(fd, "recovery.tkw", 0);
    ASSERT_EQ(mkfifoat(fd, "recovery.tkw", 0600), 0);
    EXPECT_FALSE(LoadPatternFileAt(fd, "recovery.tkw", loaded, err));
    close(fd);
}

TEST(PatternOrigin, TravelsInAChunkOfItsOwnThatAPlainOpenSkips)
{
    PatternData d;
    d.nGrid[1][2] = 1;
    const std::string strLatin1 = "/m\xfcsic/caf\xe9.tkw";
    struct Case
    {
        const char* pszWhat;
        PatternOrigin origin;
        PatternOrigin expected;
    } cases[] = {
        {"a changed named pattern", {"/home/me/groove.tkw", true}, {"/home/me/groove.tkw", true}},
        {"an unchanged one", {"/home/me/groove.tkw", false}, {"/home/me/groove.tkw", false}},
        {"bytes that are not UTF-8", {strLatin1, true}, {strLatin1, true}},
        {"an untitled pattern", {"", true}, {"", true}},
        {"a relative path is dropped", {"groove.tkw", false}, {"", true}},
        {"a path with a zero byte is dropped", {std::string("/a\0b", 4), false}, {"", true}},
    };
    const std::vector<BYTE> plain = BuildPatternImage(d);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::vector<BYTE> image = BuildPatternImage(d, &c.origin);
        PatternData loaded;
        PatternOrigin back{"stale", false};
        std::string err;
        ASSERT_TRUE(ParsePatternImage(image.data(), image.size(), loaded, err, &back)) << err;
        EXPECT_EQ(back.strPath, c.expected.strPath);
        EXPECT_EQ(back.bModified, c.expected.bModified);
        EXPECT_EQ(loaded.nGrid[1][2], 1);
        // The pattern is the plain file's, with one chunk more at the end.
        ASSERT_GE(image.size(), plain.size());
        EXPECT_TRUE(std::equal(plain.begin() + 8, plain.end(), image.begin() + 8));
        if (image.size() > plain.size())
            EXPECT_EQ(std::string(image.begin() + plain.size(), image.begin() + plain.size() + 4), "orig");
    }
}
