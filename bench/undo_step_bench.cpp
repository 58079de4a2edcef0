// What one undo step costs: the bytes the history holds for it once it is
// committed (measured with a counting allocator, beside the history's own
// count), and the time a commit and an undo take, for the largest edits.
#include "model/UndoHistory.h"

#include "sound/BuiltInSamples.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<long long> g_nLiveBytes{0};

} // namespace

void* operator new(size_t cb)
{
    void* p = std::malloc(cb ? cb : 1);
    if (!p)
        throw std::bad_alloc();
    g_nLiveBytes += (long long)malloc_usable_size(p);
    return p;
}

void operator delete(void* p) noexcept
{
    if (p)
        g_nLiveBytes -= (long long)malloc_usable_size(p);
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    operator delete(p);
}

namespace {

PatternSnapshot Fresh()
{
    PatternSnapshot s;
    for (int r = 0; r < ROW_COUNT; r++) {
        s.rows[r].strResource = g_aBuiltInSamples[r].pszResource;
        s.rows[r].strName = g_aBuiltInSamples[r].pszName;
    }
    return s;
}

// Every cell on, every row its own level and its own 2-second sound of
// 96 kHz stereo (768,000 bytes each): the most a New or Reset All can undo.
PatternSnapshot Full(std::vector<CRowWaveImage>& keep)
{
    PatternSnapshot s = Fresh();
    for (int r = 0; r < ROW_COUNT; r++) {
        for (int i = 0; i < PATTERN_STEPS; i++)
            s.nGrid[r][i] = 1;
        s.rows[r].nVolumePos = 1;
        s.rows[r].nPanPos = 0;
        s.rows[r].strResource.clear();
        s.rows[r].strName = "a user's sound with a long name.wav";
        keep.emplace_back(std::vector<BYTE>(768000, (BYTE)r));
        s.rows[r].waveImage = keep.back();
    }
    return s;
}

void ResetAll(PatternSnapshot& s)
{
    for (int r = 0; r < ROW_COUNT; r++) {
        for (int i = 0; i < PATTERN_STEPS; i++)
            s.nGrid[r][i] = 0;
        s.rows[r].nVolumePos = 4;
        s.rows[r].nPanPos = 2;
    }
}

enum Edit { EDIT_CELL, EDIT_RESET_ALL, EDIT_INSERT, EDIT_NEW };

void BM_UndoStep(benchmark::State& state)
{
    const Edit nEdit = (Edit)state.range(0);
    std::vector<CRowWaveImage> keep;
    const PatternSnapshot before = Full(keep);
    PatternSnapshot after = before;
    switch (nEdit) {
    case EDIT_CELL: after.nGrid[3][3] = 0; break;
    case EDIT_RESET_ALL: ResetAll(after); break;
    case EDIT_INSERT:
        keep.emplace_back(std::vector<BYTE>(768000, 0xEE));
        after.rows[4].waveImage = keep.back();
        after.rows[4].strName = "another long name of a user's sound.wav";
        break;
    case EDIT_NEW: after = Fresh(); break;
    }
    // A thousand steps, the edit and its reverse in turn: what the history
    // holds for them, over a thousand, is what one step costs.
    const int kSteps = 1000;
    long long nHeld = 0, nCounted = 0;
    for (auto _ : state) {
        CUndoHistory history;
        history.Reset(before);
        long long nBefore = g_nLiveBytes;
        for (int i = 0; i < kSteps; i++) {
            const PatternSnapshot& next = i % 2 ? before : after;
            if (nEdit == EDIT_NEW)
                history.CommitNew(next, 1, UndoIdentity{"/home/user/patterns/groove.tkw", "groove.tkw", true});
            else
                history.Commit(next, 1);
        }
        nHeld = g_nLiveBytes - nBefore;
        nCounted = (long long)(history.GetHeldBytes());
        UndoIdentity id;
        history.Undo(id);
        history.Redo(id);
        benchmark::DoNotOptimize(history.GetState().nGrid[0][0]);
    }
    state.counters["held_bytes_per_step"] = (double)nHeld / kSteps;
    state.counters["counted_bytes_per_step"] = (double)nCounted / kSteps;
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_UndoStep)->ArgName("edit")->Arg(EDIT_CELL)->Arg(EDIT_RESET_ALL)->Arg(EDIT_INSERT)->Arg(EDIT_NEW);

} // namespace
