// The pattern reader and writer against what outside files and links do:
// row sounds it cannot use, damage it must name, data after the pattern,
// and saving through a symbolic link.
#include "RiffBytes.h"
#include "TestFiles.h"
#include "model/PatternFile.h"
#include "sound/BuiltInSamples.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace wavetest;

Bytes Wave(const Bytes& body)
{
    return Riff("WAVE", body);
}

Bytes Fmt(WORD wChannels, DWORD dwRate, WORD wAlign)
{
    Bytes f;
    AppendLE(f, 1, 2);
    AppendLE(f, wChannels, 2);
    AppendLE(f, dwRate, 4);
    AppendLE(f, dwRate * wAlign, 4);
    AppendLE(f, wAlign, 2);
    AppendLE(f, 16, 2);
    return Chunk("fmt ", f);
}

std::string NewDir()
{
    return testsupport::ScratchDir("patfaults");
}

int CountEntries(const std::string& strDir)
{
    return (int)testsupport::FolderNames(strDir).size();
}

TEST(PatternFileFaults, RowSoundsThatCannotBeUsedFallBackAndAreNamed)
{
    Bytes good = Wave(Cat({Fmt(1, 22050, 2), Chunk("data", Bytes(200, 0))}));
    struct Case
    {
        const char* pszWhat;
        const char* pszResource;
        Bytes wave;
        const char* pszSays;
    } cases[] = {
        {"unknown built-in name", "NOSUCHDRUM", {}, "\"NOSUCHDRUM\" is not one TAKTwerk has"},
        {"a bare RIFF WAVE", "", Wave({}), "its wave file is damaged: it has no \"fmt \" chunk"},
        {"no channels", "", Wave(Cat({Fmt(0, 22050, 2), Chunk("data", Bytes(8, 0))})), "without channels"},
        {"no rate", "", Wave(Cat({Fmt(1, 0, 2), Chunk("data", Bytes(8, 0))})), "without channels, rate"},
        {"no data chunk", "", Wave(Fmt(1, 22050, 2)), "its wave file is damaged: it has no \"data\" chunk"},
        {"over two seconds", "", Wave(Cat({Fmt(1, 22050, 2), Chunk("data", Bytes(2 * 44100 + 2, 0))})),
         "Wave file must be less than 2 seconds."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        PatternData d;
        d.nGrid[5][3] = 1;
        d.rows[5].strName = "My Kick";
        d.rows[5].strResource = c.pszResource;
        d.rows[5].waveImage = c.wave;
        d.rows[5].nVolumePos = 1;
        d.rows[9].strName = "My Snare";
        d.rows[9].strResource = "";
        d.rows[9].waveImage = good;
        Bytes image = BuildPatternImage(d);
        PatternData loaded;
        std::string err;
        ASSERT_TRUE(ParsePatternImage(image.data(), image.size(), loaded, err)) << err;
        ASSERT_EQ(loaded.rowNotes.size(), 1u);
        EXPECT_EQ(loaded.rowNotes[0].rfind("Row 6 (\"My Kick\"): ", 0), 0u) << loaded.rowNotes[0];
        EXPECT_NE(loaded.rowNotes[0].find(c.pszSays), std::string::npos) << loaded.rowNotes[0];
        // The row plays its built-in sound at the file's level; the rest is as saved.
        EXPECT_EQ(loaded.rows[5].strResource, g_aBuiltInSamples[5].pszResource);
        EXPECT_EQ(loaded.rows[5].strName, g_aBuiltInSamples[5].pszName);
        EXPECT_TRUE(loaded.rows[5].waveImage.empty());
        EXPECT_EQ(loaded.rows[5].nVolumePos, 1);
        EXPECT_EQ(loaded.nGrid[5][3], 1);
        EXPECT_EQ(loaded.rows[9].waveImage, good);
        EXPECT_EQ(loaded.rows[9].strName, "My Snare");
    }
}

// A row's wave that is damaged is named in the words the wave tool uses for
// the same bytes in a file, so the program and the tool never disagree.
TEST(PatternFileFaults, DamagedRowWavesAreNamedAsTheWaveToolNamesThem)
{
    Bytes fmt = Fmt(1, 22050, 2);
    auto sized = [](const char* pszId, DWORD cbClaimed, const Bytes& data) {
        Bytes b(pszId, pszId + 4);
        AppendLE(b, cbClaimed, 4);
        b.insert(b.end(), data.begin(), data.end());
        return b;
    };
    Bytes whole = Wave(Cat({fmt, Chunk("data", Bytes(400, 7))}));
    struct Case
    {
        const char* pszWhat;
        Bytes wave;
        const char* pszSays;
    } cases[] = {
        {"data cut short", Bytes(whole.begin(), whole.end() - 100),
         "is cut short: its sound data runs past the end of the file"},
        {"huge data size", Wave(Cat({fmt, sized("data", 0xFFFFFF00u, Bytes(64, 7))})),
         "is cut short: its sound data runs past the end of the file"},
        {"huge fmt size", Wave(Cat({sized("fmt ", 0x7FFFFFF0u, Bytes(fmt.begin() + 8, fmt.end())),
                                    Chunk("data", Bytes(64, 7))})),
         "is damaged: it has no \"data\" chunk, or a chunk before it runs past the end of the file"},
        {"cut inside fmt", Bytes(whole.begin(), whole.begin() + 12 + 8 + 10),
         "is damaged: it has no \"data\" chunk, or a chunk before it runs past the end of the file"},
        {"cut before fmt ends its header", Bytes(whole.begin(), whole.begin() + 12 + 6),
         "is damaged: it has no \"fmt \" chunk, or a chunk before it runs past the end of the file"},
        {"empty data at the end", Wave(Cat({fmt, Chunk("data", {})})), "holds no sound: its \"data\" chunk is empty"},
    };
    std::string strDir = NewDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        PatternData d;
        d.rows[2].strName = "Take";
        d.rows[2].strResource = "";
        d.rows[2].waveImage = c.wave;
        Bytes image = BuildPatternImage(d);
        PatternData loaded;
        std::string err;
        ASSERT_TRUE(ParsePatternImage(image.data(), image.size(), loaded, err)) << err;
        ASSERT_EQ(loaded.rowNotes.size(), 1u);
        EXPECT_EQ(loaded.rowNotes[0], std::string("Row 3 (\"Take\"): its wave file ") + c.pszSays + ".");
        EXPECT_EQ(loaded.rows[2].strResource, g_aBuiltInSamples[2].pszResource);

        std::string strWave = strDir + "/row.wav", strErr = strDir + "/err.txt";
        std::ofstream(strWave, std::ios::binary).write((const char*)c.wave.data(), (std::streamsize)c.wave.size());
        std::string strCommand = std::string(TAKTWERK_BINARY_DIR "/src/cli/taktwerk-wave info '") + strWave +
                                 "' >/dev/null 2>'" + strErr + "'";
        EXPECT_NE(system(strCommand.c_str()), 0);
        std::ifstream in(strErr);
        std::string strTool((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(strTool.find(std::string("\"") + strWave + "\" " + c.pszSays), std::string::npos) << strTool;
    }
}

TEST(PatternFileFaults, DamageIsNamedByRowOrVersion)
{
    auto rowList = [](const Bytes& body) { return Chunk("LIST", Cat({Bytes{'r', 'o', 'w', ' '}, body})); };
    auto pattern = [](WORD wVersion, const Bytes& rows) {
        Bytes head;
        AppendLE(head, wVersion, 2);
        AppendLE(head, 0, 2);
        AppendLE(head, 250, 4);
        AppendLE(head, 1, 4);
        AppendLE(head, 4, 4);
        Bytes body = Cat({Bytes{'T', 'K', 'W', ' '}, Chunk("head", head), Chunk("grid", Bytes(2560, 0)), rows});
        Bytes b = {'R', 'I', 'F', 'F'};
        AppendLE(b, (DWORD)body.size(), 4);
        return Cat({b, body});
    };
    Bytes rinf2 = Chunk("rinf", Bytes{2, 0, 4, 2});
    Bytes runaway = {'r', 'n', 'a', 'm', 0xFF, 0, 0, 0, 'x'};
    struct Case
    {
        const char* pszWhat;
        Bytes image;
        const char* pszSays;
    } cases[] = {
        {"version 0", pattern(0, {}), "file version 0, which no TAKTwerk writes"},
        {"settings cut short", pattern(1, rowList(Chunk("rinf", Bytes{1, 0}))),
         "Row entry 1 of the pattern file is damaged: its settings are cut short."},
        {"no row number", pattern(1, Cat({rowList(rinf2), rowList(Chunk("rnam", Bytes{'A', 0}))})),
         "Row entry 2 of the pattern file is damaged: it has no row number."},
        {"a part past its end after the number", pattern(1, rowList(Cat({rinf2, runaway}))),
         "Row 3 of the pattern is damaged: a part of it runs past its end."},
        {"one row named twice", pattern(1, Cat({rowList(rinf2), rowList(rinf2)})),
         "The pattern names row 3 twice or beyond the 20 rows."},
        {"a row beyond the last", pattern(1, rowList(Chunk("rinf", Bytes{20, 0, 4, 2}))),
         "The pattern names row 21 twice or beyond the 20 rows."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        PatternData loaded;
        std::string err;
        EXPECT_FALSE(ParsePatternImage(c.image.data(), c.image.size(), loaded, err));
        EXPECT_NE(err.find(c.pszSays), std::string::npos) << err;
        EXPECT_EQ(err.find("newer"), std::string::npos) << err;
    }
}

TEST(PatternFileFaults, WhatFollowsThePatternIsNotRead)
{
    std::string strDir = NewDir();
    PatternData d;
    d.nGrid[1][1] = 1;
    Bytes image = BuildPatternImage(d);
    struct Case
    {
        const char* pszWhat;
        off_t cbJunk;
        bool bOpens;
    } cases[] = {
        {"a little junk", 5, true},
        {"more junk than a pattern may be long", 80 << 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::string strPath = strDir + "/junk.tkw";
        {
            std::ofstream out(strPath, std::ios::binary);
            out.write((const char*)image.data(), (std::streamsize)image.size());
            out << "junk!";
        }
        ASSERT_EQ(truncate(strPath.c_str(), (off_t)image.size() + c.cbJunk), 0);
        PatternData loaded;
        std::string err;
        EXPECT_EQ(LoadPatternFile(strPath.c_str(), loaded, err), c.bOpens) << err;
        EXPECT_EQ(loaded.nGrid[1][1], 1);
    }
    // A form that says it is longer than any pattern may be is refused as such.
    Bytes huge = image;
    DWORD cbClaim = 100u << 20;
    std::memcpy(huge.data() + 4, &cbClaim, 4);
    std::string strPath = strDir + "/huge.tkw";
    std::ofstream(strPath, std::ios::binary).write((const char*)huge.data(), (std::streamsize)huge.size());
    PatternData loaded;
    std::string err;
    EXPECT_FALSE(LoadPatternFile(strPath.c_str(), loaded, err));
    EXPECT_NE(err.find("too large"), std::string::npos) << err;
}

TEST(PatternFileFaults, SavingThroughALinkReplacesTheFileItNames)
{
    std::string strDir = NewDir();
    mkdir((strDir + "/songs").c_str(), 0755);
    mkdir((strDir + "/desk").c_str(), 0755);
    std::string strTarget = strDir + "/songs/groove.tkw", strLink = strDir + "/desk/groove.tkw";
    std::ofstream(strTarget) << "old";
    chmod(strTarget.c_str(), 0640);
    ASSERT_EQ(symlink("../songs/groove.tkw", strLink.c_str()), 0);
    PatternData d;
    d.nGrid[4][4] = 1;
    std::string err;
    ASSERT_TRUE(SavePatternFile(strLink.c_str(), d, err)) << err;
    struct stat st;
    ASSERT_EQ(lstat(strLink.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(strTarget.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    PatternData loaded;
    ASSERT_TRUE(LoadPatternFile(strTarget.c_str(), loaded, err)) << err;
    EXPECT_EQ(loaded.nGrid[4][4], 1);
    EXPECT_EQ(CountEntries(strDir + "/songs"), 1) << "no temporary file left in the target's folder";
    EXPECT_EQ(CountEntries(strDir + "/desk"), 1);

    // A link to a file that does not exist yet makes that file.
    ASSERT_EQ(symlink("../songs/new.tkw", (strDir + "/desk/new.tkw").c_str()), 0);
    ASSERT_TRUE(SavePatternFile((strDir + "/desk/new.tkw").c_str(), d, err)) << err;
    EXPECT_EQ(stat((strDir + "/songs/new.tkw").c_str(), &st), 0);
    ASSERT_EQ(lstat((strDir + "/desk/new.tkw").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

} // namespace
