// Temporary files: made wherever $TMPDIR points, however long its path, and
// in /tmp when that folder cannot take them.
#include "platform/kernel/Kernel.h"
#include "wave/FileUtil.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class TempFile : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* psz = std::getenv("TMPDIR");
        m_bHadTmpdir = psz != nullptr;
        m_strOld = psz ? psz : "";
        char szBase[] = "/tmp/twtempXXXXXX";
        ASSERT_NE(mkdtemp(szBase), nullptr);
        m_strBase = szBase;
    }
    void TearDown() override
    {
        if (m_bHadTmpdir)
            setenv("TMPDIR", m_strOld.c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::string cmd = "rm -rf '" + m_strBase + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // A folder under the base whose path is at least nLength long.
    std::string LongFolder(size_t nLength)
    {
        std::string dir = m_strBase;
        while (dir.size() < nLength) {
            dir += "/abcdefghijklmnopqrstuvwxyz0123456789";
            mkdir(dir.c_str(), 0700);
        }
        return dir;
    }
    bool m_bHadTmpdir = false;
    std::string m_strOld, m_strBase;
};

TEST_F(TempFile, IsMadeInTmpdirWhateverTheLengthOfItsPath)
{
    for (size_t nLength : {20u, 250u, 400u, 1200u}) {
        SCOPED_TRACE(nLength);
        std::string dir = LongFolder(nLength);
        setenv("TMPDIR", dir.c_str(), 1);
        std::string strError;
        std::string path = CreateTempFile("FB", &strError);
        ASSERT_FALSE(path.empty()) << strError;
        EXPECT_EQ(path.rfind(dir + "/FB", 0), 0u) << path;
        EXPECT_EQ(path.size(), dir.size() + 3 + 6);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        unlink(path.c_str());
    }
}

TEST_F(TempFile, AFolderThatCannotTakeItFallsBackToTmp)
{
    std::string file = m_strBase + "/plain-file";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::string readOnly = m_strBase + "/read-only";
    mkdir(readOnly.c_str(), 0500);
    const std::string cases[] = {m_strBase + "/missing", file, geteuid() == 0 ? file : readOnly};
    for (const std::string& dir : cases) {
        SCOPED_TRACE(dir);
        setenv("TMPDIR", dir.c_str(), 1);
        std::string path = CreateTempFile("FB", nullptr);
        ASSERT_EQ(path.rfind("/tmp/FB", 0), 0u) << path;
        unlink(path.c_str());
    }
}

// The wave library's MAX_PATH buffer still gets a name it can hold.
TEST_F(TempFile, TheFixedBufferFormFallsBackToTmpForALongTmpdir)
{
    std::string dir = LongFolder(MAX_PATH + 40);
    setenv("TMPDIR", dir.c_str(), 1);
    char szName[MAX_PATH];
    MakeTempFileName("FBXYZ", szName);
    std::string path = szName;
    ASSERT_EQ(path.rfind("/tmp/FBX", 0), 0u) << path;
    EXPECT_EQ(path.size(), 5u + 3 + 6);
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    unlink(path.c_str());
}

} // namespace
