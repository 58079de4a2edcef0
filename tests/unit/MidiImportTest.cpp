#include "model/HitLevels.h"
#include "model/MidiFile.h"
#include "sound/BuiltInSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<BYTE> Bytes;

void Big(Bytes& b, DWORD v, int n)
{
    for (int i = n - 1; i >= 0; i--)
        b.push_back((BYTE)(v >> (8 * i)));
}

void VarLen(Bytes& b, DWORD v)
{
    Bytes rev;
    do {
        rev.push_back((BYTE)(v & 0x7F));
        v >>= 7;
    } while (v);
    for (size_t i = rev.size(); i-- > 0;)
        b.push_back(rev[i] | (i ? 0x80 : 0));
}

// One event: its absolute tick and its bytes as they stand in the file
// (running status is the caller's to write).
struct Ev
{
    DWORD dwTick;
    Bytes bytes;
};

Bytes Track(std::vector<Ev> events, bool bEnd = true)
{
    Bytes body;
    DWORD dwNow = 0;
    if (bEnd)
        events.push_back({events.empty() ? 0 : events.back().dwTick, {0xFF, 0x2F, 0}});
    for (const Ev& e : events) {
        VarLen(body, e.dwTick - dwNow);
        dwNow = e.dwTick;
        body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    Bytes b = {'M', 'T', 'r', 'k'};
    Big(b, (DWORD)body.size(), 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes File(int nFormat, int nDivision, const std::vector<Bytes>& tracks)
{
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    Big(b, nFormat, 2);
    Big(b, (DWORD)tracks.size(), 2);
    Big(b, nDivision, 2);
    for (const Bytes& t : tracks)
        b.insert(b.end(), t.begin(), t.end());
    return b;
}

Ev Tempo(DWORD us)
{
    return {0, {0xFF, 0x51, 3, (BYTE)(us >> 16), (BYTE)(us >> 8), (BYTE)us}};
}

Ev Meter(BYTE n, BYTE dLog, DWORD dwTick = 0)
{
    return {dwTick, {0xFF, 0x58, 4, n, dLog, 24, 8}};
}

Ev On(DWORD dwTick, BYTE bNote, BYTE bChannel = 9, BYTE bVelocity = 100)
{
    return {dwTick, {(BYTE)(0x90 | bChannel), bNote, bVelocity}};
}

bool Parse(const Bytes& image, PatternData& d, std::vector<std::string>& notPlaced, std::string& strError)
{
    return ParseMidiImage(image.data(), image.size(), d, notPlaced, strError);
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

PatternData BuiltInPattern(LONG nPeriod, LONG nDivisor, LONG nBars)
{
    PatternData d;
    d.nStepPeriod = nPeriod;
    d.nSpeedDivisor = nDivisor;
    d.nBars = nBars;
    for (int r = 0; r < ROW_COUNT; r++)
        SetBuiltInSound(r, d.rows[r]);
    return d;
}

TEST(MidiImport, AnExportReadsBackAsTheSameGrid)
{
    struct Case
    {
        LONG nPeriod, nDivisor, nBars;
    } cases[] = {{250, 1, 1}, {250, 1, 2}, {250, 1, 4}, {150, 1, 4}, {333, 1, 2}, {187, 1, 1}, {250, 2, 4}, {200, 2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nPeriod) + "/" + std::to_string(c.nDivisor) + " x" + std::to_string(c.nBars));
        PatternData d = BuiltInPattern(c.nPeriod, c.nDivisor, c.nBars);
        const int nSteps = 8 * c.nBars;
        // Every row, kicks and snares that share a note among them, an odd
        // step so that sixteenths show, and every level in every row.
        const LONG anLevels[] = {CELL_NORMAL, CELL_ACCENT, CELL_GHOST};
        for (int r = 0; r < ROW_COUNT; r++)
            for (int s = r % 3, n = r; s < nSteps; s += 3 + r % 4, n++)
                d.nGrid[r][s] = anLevels[n % 3];
        d.nGrid[2][nSteps - 1] = CELL_ACCENT;
        Bytes image = BuildMidiImage(d);
        PatternData back;
        std::vector<std::string> notPlaced;
        std::string strError;
        ASSERT_TRUE(Parse(image, back, notPlaced, strError)) << strError;
        EXPECT_TRUE(notPlaced.empty()) << Joined(notPlaced);
        EXPECT_EQ(back.nBars, c.nBars);
        EXPECT_EQ(back.nSpeedDivisor, c.nDivisor);
        EXPECT_EQ(back.nStepPeriod, c.nPeriod);
        EXPECT_EQ(std::memcmp(back.nGrid, d.nGrid, sizeof(d.nGrid)), 0);
        EXPECT_EQ(back.nSwing, SWING_STRAIGHT_PERCENT) << "a straight file stays straight";
        for (int r = 0; r < ROW_COUNT; r++)
            EXPECT_EQ(back.rows[r].strResource, g_aBuiltInSamples[r].pszResource);
    }
}

TEST(MidiImport, ASwungExportReadsBackWithItsGridAndSwing)
{
    struct Shape
    {
        LONG nDivisor, nBars;
    } shapes[] = {{1, 1}, {1, 2}, {1, 4}, {2, 4}};
    const LONG anSwings[] = {51, 54, 58, 62, 66, 70, 75};
    const LONG anTempos[] = {9000, 12345, 20000};
    const LONG anLevels[] = {CELL_NORMAL, CELL_ACCENT, CELL_GHOST};
    for (const Shape& shape : shapes)
        for (LONG nSwingNote : {8, 16})
            for (LONG nSwing : anSwings)
                for (LONG nTempo : anTempos) {
                    SCOPED_TRACE("divisor " + std::to_string(shape.nDivisor) + " x" + std::to_string(shape.nBars) +
                                 ", swing " + std::to_string(nSwing) + " % on " + std::to_string(nSwingNote) +
                                 "ths at " + std::to_string(nTempo));
                    PatternData d = BuiltInPattern(NearestStepPeriod(nTempo), shape.nDivisor, shape.nBars);
                    d.nTempo = nTempo;
                    d.nSwing = nSwing;
                    d.nSwingNote = nSwingNote;
                    const int nSteps = 8 * shape.nBars;
                    // A hat on every step, so each place of a swung pair is
                    // heard, and the other rows here and there at every level.
                    for (int s = 0; s < nSteps; s++)
                        d.nGrid[0][s] = anLevels[s % 3];
                    for (int r = 1; r < ROW_COUNT; r++)
                        for (int s = r % 3, n = r; s < nSteps; s += 3 + r % 4, n++)
                            d.nGrid[r][s] = anLevels[n % 3];
                    PatternData back;
                    std::vector<std::string> notPlaced;
                    std::string strError;
                    ASSERT_TRUE(Parse(BuildMidiImage(d), back, notPlaced, strError)) << strError;
                    EXPECT_TRUE(notPlaced.empty()) << Joined(notPlaced);
                    EXPECT_EQ(back.nSpeedDivisor, shape.nDivisor);
                    EXPECT_EQ(back.nBars, shape.nBars);
                    EXPECT_EQ(back.nTempo, nTempo);
                    EXPECT_EQ(std::memcmp(back.nGrid, d.nGrid, sizeof(d.nGrid)), 0);
                    if (nSwingNote == 16 && shape.nDivisor == 1) {
                        // Sixteenths swing nothing on a grid of eighths: the file is straight.
                        EXPECT_EQ(back.nSwing, SWING_STRAIGHT_PERCENT);
                    } else {
                        // Each percent moves an off-beat by 2.4 ticks or more
                        // of the file's 480 to the beat: the swing comes back
                        // to the percent.
                        EXPECT_EQ(back.nSwing, nSwing);
                        EXPECT_EQ(back.nSwingNote, nSwingNote);
                    }
                }
}

// A small, repeatable jitter: -nMost..nMost ticks, note by note.
int Jitter(unsigned& nSeed, int nMost)
{
    nSeed = nSeed * 1103515245u + 12345u;
    return (int)((nSeed >> 16) % (unsigned)(2 * nMost + 1)) - nMost;
}

TEST(MidiImport, AnotherProgramsHumanisedSwingIsTaken)
{
    struct Case
    {
        const char* pszWhat;
        int nDivision;           // ticks to the beat
        std::vector<int> places; // the notes of each beat in ticks, one a step
        int nJitter;             // ticks either way, note by note
        LONG nSwing, nSwingNote, nDivisor;
        int nStray = -1;          // a note more in the fourth beat, where no step is
        const char* pszNote = ""; // what it says then
    } cases[] = {
        // 62 % of a sixteenth pair of 240 ticks: the off-beat 29 ticks late.
        {"sixteenths at 62 %, jittered", 480, {0, 149, 240, 389}, 6, 62, 16, 2},
        {"sixteenths at 56 %, within a sixth of a step of straight", 480, {0, 134, 240, 374}, 3, 56, 16, 2},
        // The third note of a triplet lies at 66.7 % of the beat.
        {"a triplet shuffle at 96 to the beat", 96, {0, 64}, 2, 67, 8, 1},
        {"eighths at 60 %, jittered", 480, {0, 288}, 10, 60, 8, 1},
        // Nearly all: a tenth of the notes off the straight grid may stay unexplained.
        {"eighths at 60 % and a stray note", 480, {0, 288}, 10, 60, 8, 1, 140,
         "1 note between the steps (triplets or other tuplets)."},
        // Eighths swung over sixteenths: the off-beat eighth moves twice as far.
        {"sixteenths with swung eighths", 480, {0, 134, 269, 374}, 4, 56, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::vector<Ev> events = {Tempo(500000), Meter(4, 2)};
        unsigned nSeed = 7;
        const int nBeats = c.nDivisor == 2 ? 8 : 16; // the bars the grid holds
        for (int nBeat = 0; nBeat < nBeats; nBeat++) {
            for (int nPlace : c.places) {
                const int nTick = nBeat * c.nDivision + nPlace + (nBeat || nPlace ? Jitter(nSeed, c.nJitter) : 0);
                events.push_back(On((DWORD)nTick, 42));
            }
            if (nBeat == 3 && c.nStray >= 0)
                events.push_back(On((DWORD)(nBeat * c.nDivision + c.nStray), 42));
        }
        std::stable_sort(events.begin(), events.end(), [](const Ev& x, const Ev& y) { return x.dwTick < y.dwTick; });
        PatternData d;
        std::vector<std::string> notPlaced;
        std::string strError;
        ASSERT_TRUE(Parse(File(1, c.nDivision, {Track(events)}), d, notPlaced, strError)) << strError;
        if (*c.pszNote)
            EXPECT_EQ(notPlaced, std::vector<std::string>{c.pszNote});
        else
            EXPECT_TRUE(notPlaced.empty()) << Joined(notPlaced);
        EXPECT_NEAR(d.nSwing, c.nSwing, 1);
        EXPECT_EQ(d.nSwingNote, c.nSwingNote);
        EXPECT_EQ(d.nSpeedDivisor, c.nDivisor);
        const int nSteps = nBeats * (int)c.places.size();
        ASSERT_EQ(8 * d.nBars, nSteps);
        for (int s = 0; s < nSteps; s++)
            EXPECT_EQ(d.nGrid[0][s], CELL_NORMAL) << s;
    }
}

TEST(MidiImport, NotesThatNoSwingExplainsStayAsTheyWere)
{
    // Four bars at 480 to the beat (so eighths); the beats take turns.
    struct Case
    {
        const char* pszWhat;
        std::vector<int> even, odd;         // the notes of each beat, in ticks
        int nJitter;
        std::vector<int> evenSteps, oddSteps; // the eighths they land on
        const char* pszNote;                // "" when all is placed
    } cases[] = {
        {"triplets over the beat", {0, 160, 320}, {0, 160, 320}, 0, {0}, {0}, "32 notes between the steps (triplets"},
        {"off-beats early and late", {0, 170}, {0, 310}, 0, {0}, {0}, "16 notes between the steps (triplets"},
        {"off-beats late by what no one swing gives", {0, 270}, {0, 330}, 0, {0, 1}, {0}, "8 notes between the steps"},
        {"straight, jittered both ways", {0, 240}, {0, 240}, 5, {0, 1}, {0, 1}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::vector<Ev> events = {Tempo(500000), Meter(4, 2)};
        unsigned nSeed = 11;
        for (int nBeat = 0; nBeat < 16; nBeat++)
            for (int nPlace : nBeat % 2 ? c.odd : c.even) {
                const int nTick = nBeat * 480 + nPlace + (nBeat || nPlace ? Jitter(nSeed, c.nJitter) : 0);
                events.push_back(On((DWORD)nTick, 42));
            }
        PatternData d;
        std::vector<std::string> notPlaced;
        std::string strError;
        ASSERT_TRUE(Parse(File(1, 480, {Track(events)}), d, notPlaced, strError)) << strError;
        EXPECT_EQ(d.nSwing, SWING_STRAIGHT_PERCENT);
        EXPECT_EQ(d.nSpeedDivisor, 1);
        EXPECT_EQ(d.nBars, 4);
        for (int nBeat = 0; nBeat < 16; nBeat++) {
            std::vector<int> steps;
            for (int q = 0; q < 2; q++)
                if (d.nGrid[0][2 * nBeat + q])
                    steps.push_back(q);
            EXPECT_EQ(steps, nBeat % 2 ? c.oddSteps : c.evenSteps) << nBeat;
        }
        if (*c.pszNote) {
            ASSERT_EQ(notPlaced.size(), 1u) << Joined(notPlaced);
            EXPECT_NE(notPlaced[0].find(c.pszNote), std::string::npos) << notPlaced[0];
        } else {
            EXPECT_TRUE(notPlaced.empty()) << Joined(notPlaced);
        }
    }
}

TEST(MidiImport, AnotherProgramsFileIsPlacedAndWhatIsLeftIsNamed)
{
    // Format 0 at 96 ticks to the beat and 100 beats a minute, running
    // status, a note-on of velocity 0 as note-off, humanised timing.
    Bytes image = File(0, 96, {Track({Tempo(600000), Meter(4, 2),
                                      On(0, 36), {2, {42, 100}},  // kick, hat (running status)
                                      {30, {36, 0}},              // the kick's end
                                      On(47, 38),                 // a snare an eighth in, a tick early
                                      On(24 + 96, 42),            // a hat on a sixteenth of beat 2
                                      On(96 * 2, 46), On(96 * 2 + 5, 46), // open hi-hat: no row
                                      On(96 * 3 + 32, 56),        // a triplet's second note
                                      On(96 * 5, 60, 3)})});      // another channel: not drums
    PatternData d;
    std::vector<std::string> notPlaced;
    std::string strError;
    ASSERT_TRUE(Parse(image, d, notPlaced, strError)) << strError;
    EXPECT_EQ(d.nStepPeriod, 300);
    EXPECT_EQ(d.nTempo, 10000);
    EXPECT_EQ(d.nSpeedDivisor, 2) << "a sixteenth asks for sixteenths";
    EXPECT_EQ(d.nBars, 4);
    EXPECT_EQ(d.nGrid[5][0], 1);  // Dance Kik, the first row with 36
    EXPECT_EQ(d.nGrid[0][0], 1);  // the hat two ticks late
    EXPECT_EQ(d.nGrid[6][2], 1);  // Dance snare
    EXPECT_EQ(d.nGrid[0][5], 1);  // the hat on the second beat's sixteenth
    int nOn = 0;
    for (auto& row : d.nGrid)
        for (LONG cell : row)
            nOn += cell != 0;
    EXPECT_EQ(nOn, 4);
    std::string strNotes = Joined(notPlaced);
    EXPECT_NE(strNotes.find("2 notes of 46 (Open Hi-Hat): no row plays this drum."), std::string::npos) << strNotes;
    EXPECT_NE(strNotes.find("1 note between the steps (triplets"), std::string::npos) << strNotes;
    EXPECT_EQ(notPlaced.size(), 2u) << strNotes;
}

TEST(MidiImport, TheOneChannelAFileUsesIsItsDrums)
{
    Bytes image = File(1, 480, {Track({Tempo(500000)}), Track({On(0, 36, 0), On(240, 38, 0)})});
    PatternData d;
    std::vector<std::string> notPlaced;
    std::string strError;
    ASSERT_TRUE(Parse(image, d, notPlaced, strError)) << strError;
    EXPECT_EQ(d.nGrid[5][0], 1);
    EXPECT_EQ(d.nGrid[6][1], 1);
    EXPECT_EQ(d.nBars, 1);
    EXPECT_EQ(d.nSpeedDivisor, 1);
    EXPECT_EQ(d.nStepPeriod, 250);
}

TEST(MidiImport, TheFilesMeterAndLengthDecideTheBars)
{
    struct Case
    {
        const char* pszWhat;
        BYTE bNumerator, bDenominatorLog;
        std::vector<DWORD> eighths; // note positions in eighths of the file
        LONG nBars;
        std::vector<int> steps; // where they land
        const char* pszNote;     // "" when all is placed
    } cases[] = {
        {"3/4: the second bar starts a grid bar", 3, 2, {0, 6, 7}, 2, {0, 8, 9}, ""},
        {"6/8 as 3/4", 6, 3, {5, 6}, 2, {5, 8}, ""},
        {"5/4: the last beat has no step", 5, 2, {0, 8, 9, 10}, 2, {0, 8}, "2 notes beyond the 8 steps"},
        {"five bars of 4/4", 4, 2, {0, 8, 31, 32, 39}, 4, {0, 8, 31}, "2 notes after the first 4 bars"},
        {"three bars give four", 4, 2, {0, 17}, 4, {0, 17}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::vector<Ev> events = {Tempo(500000), Meter(c.bNumerator, c.bDenominatorLog)};
        for (DWORD e : c.eighths)
            events.push_back(On(e * 240, 42));
        PatternData d;
        std::vector<std::string> notPlaced;
        std::string strError;
        ASSERT_TRUE(Parse(File(1, 480, {Track(events)}), d, notPlaced, strError)) << strError;
        EXPECT_EQ(d.nBars, c.nBars);
        EXPECT_EQ(d.nSpeedDivisor, 1);
        std::vector<int> steps;
        for (int s = 0; s < PATTERN_STEPS; s++)
            if (d.nGrid[0][s])
                steps.push_back(s);
        EXPECT_EQ(steps, c.steps);
        if (*c.pszNote) {
            ASSERT_EQ(notPlaced.size(), 1u) << Joined(notPlaced);
            EXPECT_NE(notPlaced[0].find(c.pszNote), std::string::npos) << notPlaced[0];
        } else {
            EXPECT_TRUE(notPlaced.empty()) << Joined(notPlaced);
        }
    }
}

TEST(MidiImport, AnExportReadsBackAtItsExactTempo)
{
    struct Case
    {
        LONG nTempo;     // the pattern's, hundredths of a BPM
        LONG nDivisor;
        LONG nBack;      // the pattern's after the round trip
        const char* pszNote; // "" when the tempo is kept
    } cases[] = {
        {7200, 1, 7200, ""},
        {12345, 2, 12345, ""},
        {20000, 1, 20000, ""},
        {30000, 2, 30000, ""},
        {TEMPO_EXACT_MIN, 1, TEMPO_EXACT_MIN, ""},
        {9999, 1, 9999, ""},
        {TEMPO_EXACT_MIN - 1, 1, TEMPO_EXACT_MIN,
         "The file's tempo, 39.99, lies outside 40 to 300; the pattern plays at 40."},
        {TEMPO_EXACT_MAX + 1, 2, TEMPO_EXACT_MAX,
         "The file's tempo, 300.01, lies outside 40 to 300; the pattern plays at 300."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nTempo);
        PatternData d = BuiltInPattern(250, c.nDivisor, 4);
        d.nTempo = c.nTempo;
        d.nGrid[0][0] = CELL_ACCENT;
        d.nGrid[0][1] = CELL_GHOST; // on a sixteenth at divisor 2
        PatternData back;
        std::vector<std::string> notPlaced;
        std::string strError;
        ASSERT_TRUE(Parse(BuildMidiImage(d), back, notPlaced, strError)) << strError;
        EXPECT_EQ(back.nTempo, c.nBack);
        // What a reader that knows only the period plays, as a save writes it.
        EXPECT_EQ(back.nStepPeriod, NearestStepPeriod(c.nBack));
        EXPECT_EQ(back.nSpeedDivisor, c.nDivisor);
        EXPECT_EQ(back.nGrid[0][0], CELL_ACCENT);
        EXPECT_EQ(back.nGrid[0][1], CELL_GHOST);
        if (*c.pszNote)
            EXPECT_EQ(notPlaced, std::vector<std::string>{c.pszNote});
        else
            EXPECT_TRUE(notPlaced.empty()) << Joined(notPlaced);
    }
}

TEST(MidiImport, ATempoOutsideTheRangeIsClampedAndSaid)
{
    struct Case
    {
        DWORD dwQuarterUs;
        LONG nTempo;
        const char* pszNote;
    } cases[] = {
        {2000000, 4000, "The file's tempo, 30, lies outside 40 to 300; the pattern plays at 40."},
        {0xFFFFFF, 4000, "The file's tempo, 3.58, lies outside 40 to 300; the pattern plays at 40."},
        {150000, 30000, "The file's tempo, 400, lies outside 40 to 300; the pattern plays at 300."},
        {1, 30000, "The file's tempo, 60000000, lies outside 40 to 300; the pattern plays at 300."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dwQuarterUs);
        PatternData d;
        std::vector<std::string> notPlaced;
        std::string strError;
        ASSERT_TRUE(Parse(File(0, 480, {Track({Tempo(c.dwQuarterUs), On(0, 42)})}), d, notPlaced, strError))
            << strError;
        EXPECT_EQ(d.nTempo, c.nTempo);
        EXPECT_EQ(d.nStepPeriod, NearestStepPeriod(c.nTempo));
        EXPECT_EQ(notPlaced, std::vector<std::string>{c.pszNote});
    }

    // The first tempo counts; a later change is named.
    Bytes image = File(0, 480, {Track({Tempo(3000000), {0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}}, On(0, 42),
                                       {960, {0xFF, 0x51, 3, 0x03, 0xD0, 0x90}}})});
    PatternData d;
    std::vector<std::string> notPlaced;
    std::string strError;
    ASSERT_TRUE(Parse(image, d, notPlaced, strError)) << strError;
    EXPECT_EQ(d.nTempo, TEMPO_EXACT_MIN);
    std::string strNotes = Joined(notPlaced);
    EXPECT_NE(strNotes.find("tempo, 20, lies outside 40 to 300; the pattern plays at 40."), std::string::npos)
        << strNotes;
    EXPECT_NE(strNotes.find("changes its tempo or meter later"), std::string::npos) << strNotes;
}

TEST(MidiImport, EachNoteTakesTheLevelNearestItsVelocity)
{
    struct Case
    {
        BYTE bVelocity;
        LONG nCell;
    } cases[] = {
        {1, CELL_GHOST},    {40, CELL_GHOST},   {69, CELL_GHOST},   {70, CELL_NORMAL}, // midway: normal
        {71, CELL_NORMAL},  {100, CELL_NORMAL}, {113, CELL_NORMAL}, {114, CELL_ACCENT},
        {127, CELL_ACCENT},
    };
    // The table's own velocities come back as their levels.
    for (const HitLevelEntry& level : g_aHitLevels)
        EXPECT_EQ(g_aHitLevels[HitLevelOfVelocity(level.nVelocity)].nCell, level.nCell);
    std::vector<Ev> events;
    DWORD dwTick = 0;
    for (const Case& c : cases) {
        events.push_back(On(dwTick, 42, 9, c.bVelocity));
        dwTick += 240;
    }
    PatternData d;
    std::vector<std::string> notPlaced;
    std::string strError;
    ASSERT_TRUE(Parse(File(0, 480, {Track(events)}), d, notPlaced, strError)) << strError;
    EXPECT_TRUE(notPlaced.empty()) << Joined(notPlaced);
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(d.nGrid[0][i], cases[i].nCell) << "velocity " << (int)cases[i].bVelocity;
}

TEST(MidiImport, OfTwoNotesOnOneCellTheLouderSetsTheLevel)
{
    struct Case
    {
        const char* pszWhat;
        std::vector<Ev> events;
        LONG nCell;
    } cases[] = {
        {"ghost, then accent", {On(0, 42, 9, 40), On(0, 42, 9, 127)}, CELL_ACCENT},
        {"accent, then ghost", {On(0, 42, 9, 127), On(0, 42, 9, 40)}, CELL_ACCENT},
        {"normal and a ghost a few ticks later", {On(0, 42, 9, 100), On(7, 42, 9, 30)}, CELL_NORMAL},
        {"a ghost and an accent a tick early", {On(0, 42, 9, 40), On(0, 42, 9, 40), On(1, 42, 9, 120)}, CELL_ACCENT},
        {"a note-off between", {On(0, 42, 9, 120), On(2, 42, 9, 0), On(4, 42, 9, 50)}, CELL_ACCENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        PatternData d;
        std::vector<std::string> notPlaced;
        std::string strError;
        ASSERT_TRUE(Parse(File(0, 480, {Track(c.events)}), d, notPlaced, strError)) << strError;
        EXPECT_EQ(d.nGrid[0][0], c.nCell);
    }
    // Two tracks, the louder in the first: the order of the tracks does not matter either.
    PatternData d;
    std::vector<std::string> notPlaced;
    std::string strError;
    ASSERT_TRUE(Parse(File(1, 480, {Track({On(240, 38, 9, 127)}), Track({On(240, 38, 9, 20)})}), d, notPlaced,
                      strError))
        << strError;
    EXPECT_EQ(d.nGrid[6][1], CELL_ACCENT);
}

TEST(MidiImport, DamagedFilesAreRefusedAndChangeNothing)
{
    const Bytes good = File(0, 480, {Track({On(0, 42)})});
    auto with = [&good](size_t at, std::initializer_list<BYTE> bytes) {
        Bytes b = good;
        size_t i = at;
        for (BYTE v : bytes)
            b[i++] = v;
        return b;
    };
    const struct
    {
        const char* pszWhat;
        Bytes image;
        const char* pszMessage;
    } cases[] = {
        {"not MIDI", Bytes{'R', 'I', 'F', 'F'}, "not a standard MIDI file"},
        {"header cut", Bytes(good.begin(), good.begin() + 10), "header is incomplete"},
        {"header longer than the file", with(4, {0, 0, 1, 0}), "header is incomplete"},
        {"format 7", with(9, {7}), "format 7"},
        {"format 2", with(9, {2}), "format 2"},
        {"SMPTE time", with(12, {0xE7, 0x28}), "video frames"},
        {"no ticks", with(12, {0, 0}), "no ticks"},
        {"track cut", Bytes(good.begin(), good.end() - 2), "track 1 runs past its end"},
        {"no tracks", File(0, 480, {}), "holds no tracks"},
        {"data without status", File(0, 480, {Track({{0, {42, 100}}})}), "no MIDI events"},
        {"a system message", File(0, 480, {Track({{0, {0xF2, 1, 2}}})}), "no MIDI events"},
        {"data byte above 127", File(0, 480, {Track({{0, {0x99, 0x80, 100}}})}), "no MIDI events"},
        {"meta longer than its track", File(0, 480, {Track({{0, {0xFF, 0x03, 0x7F, 'a'}}}, false)}), "no MIDI events"},
        {"a delta that never ends", File(0, 480, {Track({{0, {0x99, 42, 100, 0xFF, 0xFF, 0xFF, 0xFF}}}, false)}),
         "no MIDI events"},
        {"no notes", File(0, 480, {Track({Tempo(500000)})}), "holds no notes"},
        {"several channels", File(1, 480, {Track({On(0, 60, 0)}), Track({On(0, 60, 1)})}), "several channels"},
        {"meter 4/2^7", File(0, 480, {Track({Meter(4, 7), On(0, 42)})}), "meter or tempo"},
        {"meter 0/4", File(0, 480, {Track({Meter(0, 2), On(0, 42)})}), "meter or tempo"},
        {"tempo 0", File(0, 480, {Track({Tempo(0), On(0, 42)})}), "meter or tempo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        PatternData d = BuiltInPattern(187, 1, 2);
        d.nGrid[3][3] = 1;
        std::vector<std::string> notPlaced = {"kept"};
        std::string strError;
        EXPECT_FALSE(Parse(c.image, d, notPlaced, strError));
        EXPECT_NE(strError.find(c.pszMessage), std::string::npos) << strError;
        EXPECT_EQ(d.nStepPeriod, 187);
        EXPECT_EQ(d.nGrid[3][3], 1);
    }
}

TEST(MidiImport, AFileThatRunsForDaysOpensItsFirstBars)
{
    // The longest deltas there are, at the smallest bar a meter can make.
    std::vector<Ev> events = {Meter(1, 6), On(0, 42)};
    for (DWORD i = 1; i <= 15; i++)
        events.push_back({i * 0x0FFFFFFFu, {0xFF, 0x01, 0}});
    Bytes image = File(0, 1, {Track(events)});
    PatternData d;
    std::vector<std::string> notPlaced;
    std::string strError;
    ASSERT_TRUE(Parse(image, d, notPlaced, strError)) << strError;
    EXPECT_EQ(d.nBars, 4);
    EXPECT_EQ(d.nGrid[0][0], 1);
}

TEST(MidiImport, ChunksOfOtherKindsAndBytesAfterTheEndAreSkipped)
{
    Bytes image = File(1, 480, {Track({On(0, 42)})});
    Bytes alien = {'X', 'Y', 'Z', 'W', 0, 0, 0, 3, 1, 2, 3};
    image.insert(image.begin() + 14, alien.begin(), alien.end());
    image.insert(image.end(), {0, 0, 0}); // padding some writers leave
    PatternData d;
    std::vector<std::string> notPlaced;
    std::string strError;
    ASSERT_TRUE(Parse(image, d, notPlaced, strError)) << strError;
    EXPECT_EQ(d.nGrid[0][0], 1);
}

} // namespace
