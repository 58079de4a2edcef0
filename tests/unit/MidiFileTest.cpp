#include "model/GmDrumNotes.h"
#include "model/MidiFile.h"
#include "sound/BuiltInSamples.h"

#include "MidiTestReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

PatternData BuiltInPattern(LONG nPeriod, LONG nDivisor, LONG nBars)
{
    PatternData d;
    d.nStepPeriod = nPeriod;
    d.nSpeedDivisor = nDivisor;
    d.nBars = nBars;
    SetBuiltInSounds(d);
    return d;
}

MidiTestFile ReadStrictly(const std::vector<BYTE>& image)
{
    MidiTestFile f;
    std::string err;
    EXPECT_TRUE(midi_test::Read(std::vector<uint8_t>(image.begin(), image.end()), f, err)) << err;
    return f;
}

const MidiTestEvent* FindMeta(const std::vector<MidiTestEvent>& track, uint8_t bMeta)
{
    for (const MidiTestEvent& e : track)
        if (e.bStatus == 0xFF && e.bMeta == bMeta)
            return &e;
    return nullptr;
}

std::string TempPath(const char* pszName)
{
    return std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/" + pszName + "-" + std::to_string(getpid());
}

std::vector<BYTE> ReadFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The groove goes into the file: the exact tempo, the swung steps on their
// ticks, and the levels' velocities from the one table.
TEST(MidiFile, TheExactTempoSwingAndLevelsAreInTheFile)
{
    PatternData d = BuiltInPattern(250, 2, 4);
    d.nTempo = 12345;
    d.nSwing = 75;
    d.nSwingNote = 16;
    d.nGrid[0][0] = CELL_NORMAL;
    d.nGrid[0][1] = CELL_ACCENT;
    d.nGrid[0][2] = CELL_GHOST;
    d.nGrid[0][3] = 9; // no level of its own: normal
    MidiTestFile f = ReadStrictly(BuildMidiImage(d, 1));
    const MidiTestEvent* pTempo = FindMeta(f.tracks[0], 0x51);
    ASSERT_TRUE(pTempo);
    const uint32_t us = (pTempo->data[0] << 16) | (pTempo->data[1] << 8) | pTempo->data[2];
    EXPECT_EQ(us, 486027u); // 60 s / 123.45
    std::vector<std::pair<uint32_t, int>> ons;
    for (const MidiTestEvent& e : f.tracks[1])
        if ((e.bStatus & 0xF0) == 0x90)
            ons.push_back({e.dwTick, e.data[1]});
    // Sixteenths of 120 ticks; at 75 % the offbeat is half a step late.
    const std::vector<std::pair<uint32_t, int>> want = {{0, 100}, {180, 127}, {240, 40}, {420, 100}};
    EXPECT_EQ(ons, want);
}

TEST(MidiFile, EveryLengthAndTempoReadsBackStrictly)
{
    struct Case
    {
        LONG nPeriod, nDivisor, nBars;
        int nLoops;
        DWORD dwStepTicks;
        DWORD dwQuarterUs; // what the sequencer plays
    } cases[] = {
        {250, 1, 4, 1, 240, 500000}, // tempo 120, eighth-note steps
        {250, 1, 1, 3, 240, 500000},
        {150, 1, 2, 1, 240, 300000}, // tempo 200
        {333, 1, 4, 2, 240, 666000}, // tempo 90
        {250, 2, 4, 1, 120, 500000}, // "2 bars (32 1/8 notes)": sixteenths
        {333, 2, 4, 1, 120, 664000}, // steps of 166 ms, as they are played
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nPeriod) + "/" + std::to_string(c.nDivisor) + " x" + std::to_string(c.nBars));
        PatternData d = BuiltInPattern(c.nPeriod, c.nDivisor, c.nBars);
        const int nSteps = 8 * c.nBars;
        d.nGrid[0][0] = d.nGrid[0][nSteps - 1] = 1;
        d.nGrid[5][2] = 1;
        d.nGrid[19][nSteps / 2] = 1;
        d.rows[19].strName = "Tamb \xc3\xbc";
        MidiTestFile f = ReadStrictly(BuildMidiImage(d, c.nLoops));
        EXPECT_EQ(f.nFormat, 1);
        EXPECT_EQ(f.nDivision, 480);
        ASSERT_EQ(f.tracks.size(), 4u);

        const DWORD dwEnd = (DWORD)c.nLoops * nSteps * c.dwStepTicks;
        const MidiTestEvent* pTempo = FindMeta(f.tracks[0], 0x51);
        ASSERT_TRUE(pTempo);
        ASSERT_EQ(pTempo->data.size(), 3u);
        EXPECT_EQ((DWORD)(pTempo->data[0] << 16 | pTempo->data[1] << 8 | pTempo->data[2]), c.dwQuarterUs);
        EXPECT_EQ(pTempo->dwTick, 0u);
        const MidiTestEvent* pMeter = FindMeta(f.tracks[0], 0x58);
        ASSERT_TRUE(pMeter);
        EXPECT_EQ(pMeter->data, (std::vector<uint8_t>{4, 2, 24, 8}));
        for (const auto& track : f.tracks)
            EXPECT_EQ(track.back().dwTick, dwEnd) << "every track lasts the whole loop";

        struct Row
        {
            int nRow;
            const char* pszName;
            int nNote;
            std::vector<int> steps;
        } rows[] = {{0, "Close Hat", 42, {0, nSteps - 1}}, {5, "Dance Kik", 36, {2}}, {19, "Tamb \xc3\xbc", 54, {nSteps / 2}}};
        for (int t = 0; t < 3; t++) {
            const auto& track = f.tracks[t + 1];
            const Row& row = rows[t];
            const MidiTestEvent* pName = FindMeta(track, 0x03);
            ASSERT_TRUE(pName);
            EXPECT_EQ(std::string(pName->data.begin(), pName->data.end()), row.pszName);
            std::vector<DWORD> ons;
            for (const MidiTestEvent& e : track) {
                if (e.bStatus == 0xFF)
                    continue;
                EXPECT_TRUE(e.bStatus == 0x99 || e.bStatus == 0x89) << "channel 10 only";
                EXPECT_EQ(e.data[0], row.nNote);
                if (e.bStatus == 0x99) {
                    EXPECT_EQ(e.data[1], 100);
                    ons.push_back(e.dwTick);
                } else {
                    ASSERT_FALSE(ons.empty());
                    EXPECT_EQ(e.dwTick, ons.back() + MIDI_NOTE_TICKS);
                }
            }
            std::vector<DWORD> expected;
            for (int p = 0; p < c.nLoops; p++)
                for (int s : row.steps)
                    expected.push_back((DWORD)(p * nSteps + s) * c.dwStepTicks);
            EXPECT_EQ(ons, expected) << row.pszName;
        }
    }
}

TEST(MidiFile, AnEmptyPatternIsTheConductorAlone)
{
    MidiTestFile f = ReadStrictly(BuildMidiImage(BuiltInPattern(250, 1, 2)));
    ASSERT_EQ(f.tracks.size(), 1u);
    EXPECT_EQ(f.tracks[0].back().dwTick, 16u * 240u);
}

TEST(GmDrumNotes, EveryBuiltInDrumHasItsNoteOfTheMap)
{
    const struct
    {
        const char* pszResource;
        int nNote;
    } named[] = {{"CLOSEHAT", 42}, {"DANCEKIK", 36}, {"ROCKKIK", 36},   {"RAPSNARE", 38},
                 {"COWBELL", 56},  {"HICRASH", 49},  {"TAMBORINE", 54}, {"conga1", 63}};
    for (const auto& n : named)
        EXPECT_EQ(GmNoteOfResource(n.pszResource), n.nNote) << n.pszResource;
    for (const BuiltInSample& s : g_aBuiltInSamples) {
        int nNote = GmNoteOfResource(s.pszResource);
        EXPECT_TRUE(GmDrumName(nNote)) << s.pszResource << " is note " << nNote << ", which the map does not name";
    }
    EXPECT_EQ(GmNoteOfResource("NOSUCH"), -1);
    EXPECT_STREQ(GmDrumName(42), "Closed Hi-Hat");
    EXPECT_EQ(GmDrumName(34), nullptr);
    EXPECT_EQ(GmDrumName(82), nullptr);
    EXPECT_EQ(g_aHitLevels[HIT_NORMAL].nVelocity, 100);
    EXPECT_EQ(g_aHitLevels[HIT_ACCENT].nVelocity, 127);
    EXPECT_EQ(g_aHitLevels[HIT_GHOST].nVelocity, 40);
}

TEST(GmDrumNotes, ARowsNoteFollowsItsSoundUnlessSet)
{
    PatternRow own; // the user's sound on row 4 (Cowbell)
    own.strResource.clear();
    own.waveImage = {1, 2, 3};
    EXPECT_EQ(RowMidiNote(4, own), 56);
    PatternRow other; // row 4 playing the crash
    other.strResource = "HICRASH";
    EXPECT_EQ(RowMidiNote(4, other), 49);
    own.nMidiNote = 81;
    EXPECT_EQ(RowMidiNote(4, own), 81);
    own.nMidiNote = 0;
    EXPECT_EQ(RowMidiNote(4, own), 0);

    PatternData d = BuiltInPattern(250, 1, 1);
    d.nGrid[4][0] = 1;
    d.rows[4] = own;
    MidiTestFile f = ReadStrictly(BuildMidiImage(d));
    ASSERT_EQ(f.tracks.size(), 2u);
    EXPECT_EQ(f.tracks[1][1].data[0], 0) << "the set note is written";
    const MidiTestEvent* pName = FindMeta(f.tracks[1], 0x03);
    ASSERT_TRUE(pName);
    EXPECT_EQ(std::string(pName->data.begin(), pName->data.end()), "Row 5") << "a row without a name";
}

TEST(PatternFileMidiNote, ANoteOutsideTheRangeIsDamage)
{
    PatternData d = BuiltInPattern(250, 1, 1);
    d.rows[6].nMidiNote = 70;
    std::vector<BYTE> image = BuildPatternImage(d);
    PatternData back;
    std::string strError;
    ASSERT_TRUE(ParsePatternImage(image.data(), image.size(), back, strError)) << strError;
    EXPECT_EQ(back.rows[6].nMidiNote, 70);
    EXPECT_EQ(back.rows[5].nMidiNote, -1);
    // The note's byte is the one after "rmid" and its size.
    std::string bytes(image.begin(), image.end());
    size_t at = bytes.find("rmid");
    ASSERT_NE(at, std::string::npos);
    image[at + 8] = 200;
    EXPECT_FALSE(ParsePatternImage(image.data(), image.size(), back, strError));
    EXPECT_NE(strError.find("Row 7"), std::string::npos) << strError;
    EXPECT_NE(strError.find("MIDI note"), std::string::npos) << strError;
    EXPECT_EQ(back.rows[6].nMidiNote, 70) << "a refused file changes nothing";
}

TEST(MidiFile, SavingReplacesWholeOrNotAtAll)
{
    PatternData d = BuiltInPattern(250, 1, 1);
    d.nGrid[0][0] = 1;
    std::string strPath = TempPath("midi-save") + ".mid";
    std::string strError;
    {
        std::ofstream old(strPath, std::ios::binary);
        old << "old";
    }
    chmod(strPath.c_str(), 0640);
    ASSERT_TRUE(SaveMidiFile(strPath.c_str(), d, 2, strError)) << strError;
    EXPECT_EQ(ReadFile(strPath), BuildMidiImage(d, 2));
    struct stat st;
    ASSERT_EQ(stat(strPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";

    std::string strDir = TempPath("midi-dir");
    mkdir(strDir.c_str(), 0700);
    EXPECT_FALSE(SaveMidiFile(strDir.c_str(), d, 1, strError));
    EXPECT_FALSE(strError.empty());
    EXPECT_FALSE(SaveMidiFile((strDir + "/no/such/folder.mid").c_str(), d, 1, strError));
    EXPECT_NE(strError.find("folder"), std::string::npos) << strError;
    rmdir(strDir.c_str());
    unlink(strPath.c_str());
}

} // namespace
