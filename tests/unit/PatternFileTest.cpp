#include "model/PatternFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

PatternData SamplePattern()
{
    PatternData d;
    d.nStepPeriod = 187;
    d.nSpeedDivisor = 2;
    d.nBars = 2;
    d.nGrid[0][0] = 1;
    d.nGrid[5][15] = 1;
    d.nGrid[19][7] = 1;
    for (int r = 0; r < ROW_COUNT; r++) {
        d.rows[r].nVolumePos = r % 5;
        d.rows[r].nPanPos = (r + 2) % 5;
        d.rows[r].strName = "Row " + std::to_string(r);
        d.rows[r].strResource = "CONGA1";
    }
    // Row 3 plays the user's own sound, carried in the file.
    d.rows[3].strResource.clear();
    d.rows[3].strName = "My Clap";
    const char wav[] = "RIFF\x28\0\0\0WAVEfmt \x10\0\0\0\1\0\1\0\x22\x56\0\0\x44\xac\0\0\2\0\x10\0data\4\0\0\0\1\0\2\0";
    d.rows[3].waveImage.assign(wav, wav + sizeof(wav) - 1);
    // ...and its own MIDI note; the others keep their sounds' notes.
    d.rows[3].nMidiNote = 75;
    return d;
}

void ExpectSamePattern(const PatternData& a, const PatternData& b)
{
    EXPECT_EQ(a.nStepPeriod, b.nStepPeriod);
    EXPECT_EQ(a.nSpeedDivisor, b.nSpeedDivisor);
    EXPECT_EQ(a.nBars, b.nBars);
    EXPECT_EQ(a.nTempo, b.nTempo);
    EXPECT_EQ(a.nSwing, b.nSwing);
    EXPECT_EQ(a.nSwingNote, b.nSwingNote);
    EXPECT_EQ(std::memcmp(a.nGrid, b.nGrid, sizeof(a.nGrid)), 0);
    for (int r = 0; r < ROW_COUNT; r++) {
        EXPECT_EQ(a.rows[r].nVolumePos, b.rows[r].nVolumePos) << r;
        EXPECT_EQ(a.rows[r].nPanPos, b.rows[r].nPanPos) << r;
        EXPECT_EQ(a.rows[r].strName, b.rows[r].strName) << r;
        EXPECT_EQ(a.rows[r].strResource, b.rows[r].strResource) << r;
        EXPECT_EQ(a.rows[r].waveImage, b.rows[r].waveImage) << r;
        EXPECT_EQ(a.rows[r].nMidiNote, b.rows[r].nMidiNote) << r;
    }
}

std::string TempPath(const char* pszName)
{
    return std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/" + pszName + "-" + std::to_string(getpid());
}

TEST(PatternFile, RoundTripsThroughAFile)
{
    PatternData saved = SamplePattern();
    std::string path = TempPath("round.tkw");
    std::string err;
    ASSERT_TRUE(SavePatternFile(path.c_str(), saved, err)) << err;
    PatternData loaded;
    ASSERT_TRUE(LoadPatternFile(path.c_str(), loaded, err)) << err;
    ExpectSamePattern(saved, loaded);
    unlink(path.c_str());
}

TEST(PatternFile, UnknownChunksAreSkippedAndMissingRowsKeepTheirBuiltInSounds)
{
    PatternData d;
    d.nGrid[2][3] = 1;
    std::vector<BYTE> image = BuildPatternImage(d);
    // Keep only RIFF header + head + grid, then a chunk from a later version.
    size_t cbHeadGrid = 12 + (8 + 16) + (8 + 2560);
    image.resize(cbHeadGrid);
    const char future[] = "zzzz\x03\0\0\0abc\0";
    image.insert(image.end(), future, future + sizeof(future) - 1);
    DWORD cbRiff = (DWORD)image.size() - 8;
    std::memcpy(image.data() + 4, &cbRiff, 4);

    PatternData loaded;
    std::string err;
    ASSERT_TRUE(ParsePatternImage(image.data(), image.size(), loaded, err)) << err;
    EXPECT_EQ(loaded.nGrid[2][3], 1);
    EXPECT_EQ(loaded.rows[1].strResource, "CONGA1");
    EXPECT_EQ(loaded.rows[1].strName, "Conga 1");
    EXPECT_EQ(loaded.rows[1].nVolumePos, 4);
    EXPECT_EQ(loaded.rows[1].nPanPos, 2);
}

// Each damaged image is refused with a message and leaves the target as it was.
TEST(PatternFile, DamagedImagesAreRefused)
{
    const std::vector<BYTE> good = BuildPatternImage(SamplePattern());
    auto withDword = [&](size_t offset, DWORD v) {
        std::vector<BYTE> img = good;
        std::memcpy(img.data() + offset, &v, 4);
        return img;
    };
    const size_t head = 12 + 8;           // first byte of the head chunk's data
    const size_t grid = head + 16 + 8;    // first byte of the grid chunk's data
    struct Case
    {
        const char* pszWhat;
        std::vector<BYTE> image;
        const char* pszMessagePart;
    } cases[] = {
        {"empty", {}, "not a TAKTwerk pattern"},
        {"truncated", std::vector<BYTE>(good.begin(), good.begin() + good.size() / 2), "cut short"},
        {"wrong form type", withDword(8, MAKEFOURCC('W', 'A', 'V', 'E')), "not a TAKTwerk pattern"},
        {"not RIFF", withDword(0, MAKEFOURCC('R', 'I', 'F', 'X')), "not a TAKTwerk pattern"},
        {"bars 3", withDword(head + 12, 3), "3 bars"},
        {"divisor 0", withDword(head + 8, 0), "speed divisor is 0"},
        {"period 0", withDword(head + 4, 0), "step period is 0"},
        {"newer version", withDword(head, 7), "newer version"},
        {"cell beyond the length", withDword(grid + 4 * 20, 1), "note on step 21 of row 1"},
        {"chunk past its end", withDword(grid - 4, 100000), "runs past its end"},
    };
    for (const Case& c : cases) {
        PatternData target;
        target.nBars = 1;
        target.nGrid[0][1] = 1;
        std::string err;
        EXPECT_FALSE(ParsePatternImage(c.image.data(), c.image.size(), target, err)) << c.pszWhat;
        EXPECT_NE(err.find(c.pszMessagePart), std::string::npos) << c.pszWhat << ": " << err;
        EXPECT_EQ(target.nBars, 1) << c.pszWhat;
        EXPECT_EQ(target.nGrid[0][1], 1) << c.pszWhat;
    }
}

TEST(PatternFile, RowsWithBadValuesAreRefused)
{
    struct Case
    {
        const char* pszWhat;
        void (*mutate)(PatternData&);
    } cases[] = {
        {"volume position 5", [](PatternData& d) { d.rows[2].nVolumePos = 5; }},
        {"pan position 9", [](PatternData& d) { d.rows[2].nPanPos = 9; }},
        {"name with a control character", [](PatternData& d) { d.rows[2].strName = "a\x01"; }},
        {"embedded sound that is not a wave file", [](PatternData& d) {
             d.rows[3].waveImage.assign(20, 'x');
         }},
    };
    for (const Case& c : cases) {
        PatternData d = SamplePattern();
        c.mutate(d);
        std::vector<BYTE> image = BuildPatternImage(d);
        PatternData target;
        std::string err;
        EXPECT_FALSE(ParsePatternImage(image.data(), image.size(), target, err)) << c.pszWhat;
        EXPECT_FALSE(err.empty()) << c.pszWhat;
    }
}

std::vector<unsigned char> FileBytes(const std::string& path)
{
    return testsupport::Slurp(path);
}

TEST(PatternFile, FailedSaveLeavesTheOldFileIntact)
{
    std::string dir = TempPath("save-dir");
    mkdir(dir.c_str(), 0700);
    std::string path = dir + "/song.tkw";
    std::string err;
    ASSERT_TRUE(SavePatternFile(path.c_str(), SamplePattern(), err)) << err;
    const std::vector<unsigned char> before = FileBytes(path);

    // The disk "fills up" part way through the new file: writes past 64 KiB fail.
    PatternData big = SamplePattern();
    big.rows[3].waveImage.resize(200000, 0);
    signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    bool bSaved = SavePatternFile(path.c_str(), big, err);
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(bSaved);
    EXPECT_NE(err.find("left as it was"), std::string::npos) << err;
    EXPECT_EQ(FileBytes(path), before);
    unlink(path.c_str());
    EXPECT_EQ(rmdir(dir.c_str()), 0) << "no temporary file is left behind";
}

TEST(PatternFile, SaveToAMissingFolderFailsWithAReason)
{
    std::string err;
    EXPECT_FALSE(SavePatternFile("/nonexistent-folder/x.tkw", PatternData(), err));
    EXPECT_NE(err.find("cannot be written"), std::string::npos);
    PatternData d;
    EXPECT_FALSE(LoadPatternFile("/nonexistent-folder/x.tkw", d, err));
    EXPECT_NE(err.find("cannot be opened"), std::string::npos);
}

} // namespace
