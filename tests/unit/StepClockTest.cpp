// The waits the sequencer asks for, against a clock the test sets: each
// tick arrives at a given moment and the wait to the next step must bring
// the next tick back onto start + n x interval.
#include "model/StepClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const LONGLONG kMs = 1000000;
const LONGLONG kStart = 5000 * kMs; // any moment on the monotonic clock

struct Tick
{
    LONGLONG nArriveNs;  // when the tick is dispatched, from Play
    int nIntervalMs;     // the document's interval read at that tick
    LONGLONG nStepNs;    // the time its hits belong to, from Play
    int nWaitMs;         // the wait it asks for
};

// Play at kStart with the first entry's interval, then every tick in turn.
void RunTicks(const char* pszCase, int nFirstIntervalMs, const std::vector<Tick>& ticks)
{
    CStepClock clock;
    clock.Reset(kStart);
    ASSERT_EQ(clock.Schedule(kStart, nFirstIntervalMs), nFirstIntervalMs) << pszCase;
    for (size_t i = 0; i < ticks.size(); i++) {
        const Tick& t = ticks[i];
        EXPECT_EQ(clock.BeginStep(kStart + t.nArriveNs) - kStart, t.nStepNs) << pszCase << ", tick " << i;
        // The wait is asked for a little after the hits, as in the tick.
        EXPECT_EQ(clock.Schedule(kStart + t.nArriveNs + kMs / 10, t.nIntervalMs), t.nWaitMs)
            << pszCase << ", tick " << i;
    }
}

TEST(StepClock, WaitsRunToTheNextStepsDueTime)
{
    RunTicks("on time", 125,
             {{125 * kMs, 125, 125 * kMs, 125}, {250 * kMs, 125, 250 * kMs, 125}, {375 * kMs, 125, 375 * kMs, 125}});
    // Lateness shortens the next wait and never adds up; a fraction of a
    // millisecond rounds the wait up, so no tick comes before its time.
    RunTicks("late ticks", 125,
             {{128 * kMs, 125, 125 * kMs, 122},
              {250 * kMs + kMs / 2, 125, 250 * kMs, 125},
              {399 * kMs, 125, 375 * kMs, 101},
              {500 * kMs, 125, 500 * kMs, 125}});
    // Asked for once the next step is due already, the wait is 0: posted at once.
    RunTicks("due already", 100,
             {{199 * kMs + kMs * 95 / 100, 100, 100 * kMs, 0}, {200 * kMs + kMs / 10, 100, 200 * kMs, 100}});
}

TEST(StepClock, ATempoChangeReanchorsAtTheNextStep)
{
    // 250 ms steps; at the second tick the interval becomes 150 ms, so step
    // three is due 150 ms after step two's due time, however late that tick was.
    RunTicks("faster", 250,
             {{250 * kMs, 250, 250 * kMs, 250},
              {507 * kMs, 150, 500 * kMs, 143},
              {650 * kMs, 150, 650 * kMs, 150},
              {800 * kMs, 200, 800 * kMs, 200},
              {1000 * kMs, 200, 1000 * kMs, 200}});
}

TEST(StepClock, ATickLaterThanAWholeIntervalPlaysAtOnceAndTheGridMovesOn)
{
    // The second tick is 180 ms late on 125 ms steps: it plays when it comes
    // and the next step follows one interval later, with no burst of
    // catch-up steps. Exactly one interval late still keeps the grid.
    RunTicks("held up", 125,
             {{125 * kMs, 125, 125 * kMs, 125},
              {430 * kMs, 125, 430 * kMs, 125},
              {555 * kMs, 125, 555 * kMs, 125},
              {805 * kMs, 125, 680 * kMs, 0},
              {806 * kMs, 125, 805 * kMs, 124}});
}

} // namespace
