// The undo history on its own: every kind of edit undone and redone, and long
// random runs of edits, undos and redos checked against the plainest model of
// a history there is (a list of whole file images and a position).
#include "model/UndoHistory.h"

#include "sound/BuiltInSamples.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<BYTE> FileOf(const PatternSnapshot& s)
{
    return BuildPatternImage(PatternDataOf(s));
}

PatternSnapshot FreshPattern()
{
    PatternSnapshot s;
    for (int r = 0; r < ROW_COUNT; r++) {
        s.rows[r].strResource = g_aBuiltInSamples[r].pszResource;
        s.rows[r].strName = g_aBuiltInSamples[r].pszName;
    }
    return s;
}

// A wave file image of n bytes of data; its bytes tell it apart.
CRowWaveImage WaveOf(size_t n, BYTE fill)
{
    std::vector<BYTE> bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    bytes.resize(12 + n, fill);
    return CRowWaveImage(std::move(bytes));
}

void ResetRow(PatternSnapshot& s, int r)
{
    for (int step = 0; step < 8 * s.nBars; step++)
        s.nGrid[r][step] = 0;
    s.rows[r].nVolumePos = 4;
    s.rows[r].nPanPos = 2;
}

struct EditCase
{
    const char* pszName;
    std::function<void(PatternSnapshot&)> edit;
};

const CRowWaveImage g_wave = WaveOf(40000, 7);

std::vector<EditCase> EditCases()
{
    return {
        {"cell toggled", [](PatternSnapshot& s) { s.nGrid[3][5] = !s.nGrid[3][5]; }},
        {"drag painting a row", [](PatternSnapshot& s) { for (int i = 0; i < 32; i++) s.nGrid[2][i] = 1; }},
        {"drag clearing", [](PatternSnapshot& s) { s.nGrid[0][0] = s.nGrid[0][2] = 0; }},
        {"tempo", [](PatternSnapshot& s) { s.nStepPeriod = 30000 / 171; }},
        {"typed tempo", [](PatternSnapshot& s) { s.nTempo = 12345; s.nStepPeriod = NearestStepPeriod(12345); }},
        {"swing", [](PatternSnapshot& s) { s.nSwing = 66; s.nSwingNote = 8; }},
        {"accent and ghost", [](PatternSnapshot& s) { s.nGrid[3][5] = CELL_ACCENT; s.nGrid[3][6] = CELL_GHOST; }},
        {"volume", [](PatternSnapshot& s) { s.rows[6].nVolumePos = 1; }},
        {"pan", [](PatternSnapshot& s) { s.rows[19].nPanPos = 0; }},
        {"midi note", [](PatternSnapshot& s) { s.rows[5].nMidiNote = 81; }},
        {"midi note 0", [](PatternSnapshot& s) { s.rows[0].nMidiNote = 0; }},
        {"midi note back to the sound's", [](PatternSnapshot& s) { s.rows[2].nMidiNote = -1; }},
        {"reset row", [](PatternSnapshot& s) { ResetRow(s, 0); }},
        {"reset all", [](PatternSnapshot& s) { for (int r = 0; r < ROW_COUNT; r++) ResetRow(s, r); }},
        {"activate row", [](PatternSnapshot& s) { for (int i = 0; i < 8 * s.nBars; i++) s.nGrid[9][i] = 1; }},
        {"insert wave file",
         [](PatternSnapshot& s) {
             s.rows[4].strResource.clear();
             s.rows[4].waveImage = g_wave;
             s.rows[4].strName = "kick.wav";
         }},
        {"record into row",
         [](PatternSnapshot& s) {
             s.rows[0].strResource.clear();
             s.rows[0].waveImage = WaveOf(100, 1);
             s.rows[0].strName = "Recording";
         }},
        {"new with 1 bar",
         [](PatternSnapshot& s) {
             s = FreshPattern();
             s.nBars = 1;
         }},
        {"new with 32 eighths",
         [](PatternSnapshot& s) {
             s = FreshPattern();
             s.nSpeedDivisor = 2;
         }},
    };
}

// A pattern with something in every part, a user's sound among it.
PatternSnapshot BusyPattern()
{
    PatternSnapshot s = FreshPattern();
    s.nStepPeriod = 200;
    for (int r = 0; r < ROW_COUNT; r++)
        for (int i = r % 3; i < 32; i += 3)
            s.nGrid[r][i] = 1;
    s.rows[4].nVolumePos = 2;
    s.rows[7].nPanPos = 4;
    s.rows[2].nMidiNote = 127;
    s.rows[11].strResource.clear();
    s.rows[11].strName = "snap.wav";
    s.rows[11].waveImage = WaveOf(3000, 9);
    return s;
}

TEST(UndoHistory, EveryKindOfEditIsUndoneAndRedoneExactly)
{
    for (const EditCase& c : EditCases()) {
        SCOPED_TRACE(c.pszName);
        CUndoHistory history;
        PatternSnapshot doc = BusyPattern();
        history.Reset(doc);
        const std::vector<BYTE> before = FileOf(doc);
        c.edit(doc);
        const std::vector<BYTE> after = FileOf(doc);
        ASSERT_NE(before, after) << "the case changes nothing";
        ASSERT_TRUE(history.Commit(doc, 42));
        EXPECT_EQ(history.GetUndoWhat(), 42);
        EXPECT_FALSE(history.CanRedo());
        UndoIdentity id;
        history.Undo(id);
        EXPECT_EQ(FileOf(history.GetState()), before);
        EXPECT_TRUE(history.IsAtSavePoint());
        EXPECT_EQ(history.GetRedoWhat(), 42);
        EXPECT_FALSE(history.CanUndo());
        history.Redo(id);
        EXPECT_EQ(FileOf(history.GetState()), after);
        EXPECT_FALSE(history.IsAtSavePoint());
        // Undone and redone again: still the same two files.
        history.Undo(id);
        history.Redo(id);
        EXPECT_EQ(FileOf(history.GetState()), after);
    }
}

TEST(UndoHistory, AnEditThatChangesNothingMakesNoStep)
{
    CUndoHistory history;
    PatternSnapshot doc = BusyPattern();
    history.Reset(doc);
    EXPECT_FALSE(history.Commit(doc, 1));
    // A tempo dragged away and back, a row activated that was full.
    doc.nStepPeriod = 150;
    doc.nStepPeriod = 200;
    EXPECT_FALSE(history.Commit(doc, 1));
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.Differs(doc));
}

TEST(UndoHistory, ANewEditAfterUndoDropsTheRedoStepsAndTheSavePointInThem)
{
    CUndoHistory history;
    PatternSnapshot doc = FreshPattern();
    history.Reset(doc);
    UndoIdentity id;
    for (int i = 0; i < 3; i++) {
        doc.nGrid[0][i] = 1;
        history.Commit(doc, 1);
    }
    history.MarkSaved();
    history.Undo(id);
    history.Undo(id);
    doc = history.GetState();
    doc.nGrid[5][5] = 1;
    history.Commit(doc, 2);
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.GetStepCount(), 2u);
    doc.nGrid[6][6] = 1;
    history.Commit(doc, 2); // as many steps as when it was saved
    // The saved state went with the redo steps: nothing here is on disk.
    for (int i = 0; i < 4; i++) {
        EXPECT_FALSE(history.IsAtSavePoint());
        history.Undo(id);
    }
}

TEST(UndoHistory, UndoingNewGivesBackTheDocumentItsNameAndItsSavePoint)
{
    CUndoHistory history;
    PatternSnapshot doc = BusyPattern();
    history.Reset(doc); // opened from groove.tkw
    doc.nGrid[1][1] = !doc.nGrid[1][1];
    history.Commit(doc, 1); // changed since
    const std::vector<BYTE> changed = FileOf(doc);
    UndoIdentity groove{"/tmp/groove.tkw", "groove.tkw", true};
    history.CommitNew(FreshPattern(), 99, groove);
    EXPECT_TRUE(history.IsAtSavePoint()) << "a fresh New is unchanged";

    UndoIdentity id{"Untitled", "Untitled", false};
    EXPECT_TRUE(history.Undo(id));
    EXPECT_EQ(id.strPath, "/tmp/groove.tkw");
    EXPECT_EQ(id.strTitle, "groove.tkw");
    EXPECT_TRUE(id.bSavedYet);
    EXPECT_EQ(FileOf(history.GetState()), changed);
    EXPECT_FALSE(history.IsAtSavePoint()) << "groove.tkw had changes before New";
    EXPECT_FALSE(history.Undo(id)) << "an ordinary step keeps the name";
    EXPECT_TRUE(history.IsAtSavePoint());
    history.Redo(id);
    EXPECT_TRUE(history.Redo(id));
    EXPECT_EQ(id.strPath, "Untitled");
    EXPECT_TRUE(history.IsAtSavePoint());
}

TEST(UndoHistory, ARowSoundIsSharedByTheStepsNeverCopied)
{
    CUndoHistory history;
    PatternSnapshot doc = FreshPattern();
    history.Reset(doc);
    const CRowWaveImage big = WaveOf(2u << 20, 3);
    for (int i = 0; i < 1000; i++) {
        // The same sound put into a row and taken out again, a thousand times.
        doc.rows[i % ROW_COUNT].strResource.clear();
        doc.rows[i % ROW_COUNT].waveImage = big;
        history.Commit(doc, 1);
        doc.rows[i % ROW_COUNT].strResource = "CLOSEHAT";
        doc.rows[i % ROW_COUNT].waveImage.clear();
        history.Commit(doc, 1);
    }
    size_t cbSteps = 0;
    for (size_t i = 0; i < history.GetStepCount(); i++)
        cbSteps += history.GetStepBytes(i);
    EXPECT_LT(cbSteps, 2000u * 1024) << "two thousand steps of a 2 MB sound hold less than 1 kB each";
    // One buffer: the test's own reference, plus one per step side that names it.
    EXPECT_EQ(big.GetShareCount(), 1 + 2000);
}

// The reference: every state the document has been in, whole, as its file.
struct ReferenceHistory
{
    std::vector<std::vector<BYTE>> files;
    size_t nPos = 0;
    std::map<std::string, long> saved; // each document's saved state, -1 for none
};

// With a small limit the oldest states go: the reference counts them in
// nBase, the history's positions start after them.
void RunRandomSession(unsigned seed, int nOperations, size_t cbLimit = CUndoHistory::s_cbDefaultLimit,
                      size_t* pnDropped = nullptr)
{
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return (int)(rng() % (unsigned)n); };
    std::vector<CRowWaveImage> waves;
    for (int i = 0; i < 4; i++)
        waves.push_back(WaveOf(64 + 32 * i, (BYTE)(i + 1)));

    CUndoHistory history(cbLimit);
    PatternSnapshot doc = FreshPattern();
    history.Reset(doc);
    size_t nBase = 0;
    ReferenceHistory ref;
    ref.files.push_back(FileOf(doc));
    UndoIdentity id{"Untitled", "Untitled", false};
    ref.saved[id.strPath] = 0;
    std::vector<UndoIdentity> refIds = {id}; // the identity of each state
    int nNews = 0;

    for (int op = 0; op < nOperations; op++) {
        int nKind = pick(20);
        if (nKind < 4) {
            bool bUndo = nKind < 2;
            UndoIdentity before = id;
            bool bCan = bUndo ? history.CanUndo() : history.CanRedo();
            ASSERT_EQ(bCan, bUndo ? ref.nPos > nBase : ref.nPos + 1 < ref.files.size());
            if (!bCan)
                continue;
            bool bSwapped = bUndo ? history.Undo(id) : history.Redo(id);
            ref.nPos += bUndo ? -1 : 1;
            EXPECT_EQ(bSwapped, before.strPath != id.strPath) << "a New was crossed";
            doc = history.GetState();
        } else if (nKind == 4) {
            history.MarkSaved();
            ref.saved[id.strPath] = (long)ref.nPos;
        } else {
            // An edit of the live document, from the state the history shows.
            doc = history.GetState();
            int r = pick(ROW_COUNT), s = pick(8 * doc.nBars);
            bool bNew = false;
            switch (pick(12)) {
            case 0: doc.nGrid[r][s] = doc.nGrid[r][s] ? 0 : 1 + pick(3); break;
            case 1: for (int i = s; i < 8 * doc.nBars && i < s + 5; i++) doc.nGrid[r][i] = pick(2); break;
            case 2:
                if (pick(2)) {
                    doc.nStepPeriod = 30000 / (90 + pick(111));
                } else {
                    doc.nTempo = TEMPO_EXACT_MIN + pick(TEMPO_EXACT_MAX - TEMPO_EXACT_MIN + 1);
                    doc.nSwing = 50 + pick(26);
                    doc.nSwingNote = pick(2) ? 8 : 16;
                }
                break;
            case 3: doc.rows[r].nVolumePos = pick(5); break;
            case 4: doc.rows[r].nPanPos = pick(5); break;
            case 5: ResetRow(doc, r); break;
            case 6: for (int i = 0; i < ROW_COUNT; i++) ResetRow(doc, i); break;
            case 7: for (int i = 0; i < 8 * doc.nBars; i++) doc.nGrid[r][i] = 1; break;
            case 8:
                doc.rows[r].strResource.clear();
                doc.rows[r].waveImage = waves[pick((int)waves.size())];
                doc.rows[r].strName = "wave " + std::to_string(pick(9));
                break;
            case 9:
                doc.rows[r].strResource = g_aBuiltInSamples[r].pszResource;
                doc.rows[r].waveImage.clear();
                break;
            case 10: doc.rows[r].nMidiNote = pick(129) - 1; break;
            default: {
                static const LONG s_anBars[] = {1, 2, 4, 4};
                int nLength = pick(4);
                doc = FreshPattern();
                doc.nBars = s_anBars[nLength];
                doc.nSpeedDivisor = nLength == 3 ? 2 : 1;
                bNew = true;
                break;
            }
            }
            std::vector<BYTE> file = FileOf(doc);
            if (bNew) {
                history.CommitNew(doc, 7, id);
                id = UndoIdentity{"Untitled " + std::to_string(++nNews), "Untitled", false};
            } else if (!history.Commit(doc, 1)) {
                ASSERT_EQ(file, ref.files[ref.nPos]) << "no step, yet the document changed";
                continue;
            }
            for (auto& [strPath, nSaved] : ref.saved)
                if (nSaved > (long)ref.nPos)
                    nSaved = -1;
            ref.files.resize(ref.nPos + 1);
            refIds.resize(ref.nPos + 1);
            ref.files.push_back(file);
            refIds.push_back(id);
            ref.nPos++;
            if (bNew)
                ref.saved[id.strPath] = (long)ref.nPos;
            ASSERT_GE(ref.nPos - history.GetPosition(), nBase) << "a dropped state came back";
            nBase = ref.nPos - history.GetPosition();
            if (pnDropped)
                *pnDropped = nBase;
            ASSERT_LE(history.GetHeldBytes(), std::max<size_t>(cbLimit, history.GetStepBytes(history.GetStepCount() - 1)));
        }
        ASSERT_EQ(history.GetPosition() + nBase, ref.nPos) << "seed " << seed << ", operation " << op;
        ASSERT_EQ(FileOf(history.GetState()), ref.files[ref.nPos]) << "seed " << seed << ", operation " << op;
        ASSERT_EQ(id.strPath, refIds[ref.nPos].strPath) << "seed " << seed << ", operation " << op;
        ASSERT_EQ(history.IsAtSavePoint(), ref.saved[id.strPath] == (long)ref.nPos)
            << "seed " << seed << ", operation " << op;
    }
}

TEST(UndoHistory, RandomEditsUndosAndRedosMatchTheReferenceFileForFile)
{
    for (unsigned seed = 1; seed <= 40; seed++)
        RunRandomSession(seed, 1500);
}

TEST(UndoHistory, RandomRunsWithASmallLimitKeepTheNewestStatesExactly)
{
    for (unsigned seed = 100; seed < 120; seed++) {
        size_t nDropped = 0;
        RunRandomSession(seed, 1500, 48u << 10, &nDropped);
        EXPECT_GT(nDropped, 0u) << "seed " << seed << " never reached the limit";
    }
}

} // namespace

namespace {

// Past its limit in bytes the history lets its oldest steps go, and what is
// left still undoes exactly, to the oldest state it kept.
TEST(UndoHistory, PastItsLimitTheOldestStepsGoAndTheRestStillUndoExactly)
{
    const size_t cbLimit = 2560u << 10;
    CUndoHistory history(cbLimit);
    PatternSnapshot doc = FreshPattern();
    history.Reset(doc);
    history.MarkSaved();
    std::vector<std::vector<BYTE>> files = {FileOf(doc)};
    for (int i = 0; i < 60; i++) {
        // A new 256 kB sound each time, and a cell between.
        doc.rows[i % ROW_COUNT].strResource.clear();
        doc.rows[i % ROW_COUNT].waveImage = WaveOf(256u << 10, (BYTE)i);
        history.Commit(doc, 1);
        files.push_back(FileOf(doc));
        doc.nGrid[i % ROW_COUNT][i % 32] = !doc.nGrid[i % ROW_COUNT][i % 32];
        history.Commit(doc, 2);
        files.push_back(FileOf(doc));
        EXPECT_LE(history.GetHeldBytes(), cbLimit) << i;
    }
    const size_t nKept = history.GetStepCount();
    EXPECT_GT(nKept, 4u);
    EXPECT_LT(nKept, 40u);
    EXPECT_EQ(history.GetPosition(), nKept);
    UndoIdentity id;
    for (size_t i = 0; i < nKept; i++) {
        EXPECT_FALSE(history.IsAtSavePoint()) << "the saved state went with the oldest steps";
        history.Undo(id);
        ASSERT_EQ(FileOf(history.GetState()), files[files.size() - 2 - i]) << i;
    }
    EXPECT_FALSE(history.CanUndo());
    while (history.CanRedo())
        history.Redo(id);
    EXPECT_EQ(FileOf(history.GetState()), files.back());
}

// A hundred thousand clicks are far from the limit: no step goes.
TEST(UndoHistory, CellEditsAloneStayFarBelowTheLimit)
{
    CUndoHistory history;
    PatternSnapshot doc = FreshPattern();
    history.Reset(doc);
    for (int i = 0; i < 100000; i++) {
        doc.nGrid[i % ROW_COUNT][i % 32] = !doc.nGrid[i % ROW_COUNT][i % 32];
        history.Commit(doc, 1);
    }
    EXPECT_EQ(history.GetStepCount(), 100000u) << "no step lost to the limit";
    EXPECT_LT(history.GetHeldBytes(), 32u << 20);
}

} // namespace
