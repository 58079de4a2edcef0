#include "wave/FileUtil.h"
#include "wave/WaveString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SplitCase
{
    const char* pszPath;
    const char* pszDir;
    const char* pszName;
    const char* pszExt;
};

TEST(SplitPath, Table)
{
    const SplitCase cases[] = {
        {"/home/u/file.wav", "/home/u", "file", "wav"},
        {"file.wav", "", "file", "wav"},
        {"/home/u/file", "/home/u", "file", ""},
        // A dot in a directory name is not an extension.
        {"/home/my.dir/file", "/home/my.dir", "file", ""},
        {"C:\\dir\\file.wav", "C:\\dir", "file", "wav"},
        {"C:\\my.dir\\file", "C:\\my.dir", "file", ""},
        {"/usr/bin/taktwerk", "/usr/bin", "taktwerk", ""},
        {"archive.tar.gz", "", "archive.tar", "gz"},
        {"/file.wav", "", "file", "wav"},
        {"", "", "", ""},
        {".wav", "", "", "wav"},
    };
    for (const SplitCase& c : cases) {
        char dir[260], name[260], ext[260];
        SplitPath(c.pszPath, dir, name, ext);
        EXPECT_STREQ(dir, c.pszDir) << c.pszPath;
        EXPECT_STREQ(name, c.pszName) << c.pszPath;
        EXPECT_STREQ(ext, c.pszExt) << c.pszPath;
    }
}

TEST(WaveString, LeftRightMidReverseFind)
{
    CWaveString s("abcd");
    struct
    {
        CWaveString got;
        const char* want;
    } cases[] = {
        {s.Mid(10), ""},        {s.Mid(-3), "abcd"},   {s.Mid(1, 2), "bc"}, {s.Mid(1, 99), "bcd"},
        {s.Mid(2, -1), ""},     {s.Right(10), "abcd"}, {s.Right(1), "d"},   {s.Left(10), "abcd"},
        {s.Left(2), "ab"},      {s.Left(-1), ""},      {s.Mid(4), ""},
    };
    for (auto& c : cases)
        EXPECT_STREQ(c.got.c_str(), c.want);
    EXPECT_EQ(s.ReverseFind('z'), -1);
    EXPECT_EQ(CWaveString("a.b.c").ReverseFind('.'), 3);
}

TEST(WaveString, AssignmentGrowsAndNullIsEmpty)
{
    CWaveString s;
    EXPECT_STREQ(s.c_str(), "");
    std::string longText(100, 'x');
    s = longText.c_str();
    EXPECT_EQ(s.GetLength(), 100);
    s = (const char*)nullptr;
    EXPECT_STREQ(s.c_str(), "");
    CWaveString copy("copy me");
    CWaveString other(copy);
    EXPECT_STREQ(other.c_str(), "copy me");
    s = copy;
    s = s.Mid(5);
    EXPECT_STREQ(s.c_str(), "me");
}

TEST(WaveString, GetBufferAndRelease)
{
    CWaveString s("x");
    char* p = s.GetBuffer(40);
    for (int i = 0; i < 40; i++)
        p[i] = 'a' + i % 26;
    p[40] = 0;
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 40);
    p = s.GetBuffer(5);
    p[3] = 0;
    s.ReleaseBuffer();
    EXPECT_STREQ(s.c_str(), "abc");
}

} // namespace
