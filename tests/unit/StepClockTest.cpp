// Where the sequencer's steps fall on the output's frame count, and the
// waits it asks for, against a count the test sets: each tick arrives at a
// given frame, and its hits must fall on the grid of the pass, rounded as
// the export rounds them, whenever the tick ran.
#include "model/StepClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const DWORD kRate = 22050;
const LONGLONG kStart = 777777; // any frame of the count

struct Tick
{
    LONGLONG nArrive;   // the count when the tick is dispatched, from Play
    int nIntervalMs;    // the document's interval read at that tick
    LONGLONG nFrame;    // the frame its hits start at, from Play
    int nWaitMs;        // the wait it asks for
};

// Play at kStart with nFirstIntervalMs, then every tick in turn; a pass is
// nPassSteps steps long and the lead is nLead frames.
void RunTicks(const char* pszCase, int nFirstIntervalMs, const std::vector<Tick>& ticks, int nPassSteps = 32,
              LONGLONG nLead = 0)
{
    CStepClock clock;
    clock.Reset(kStart, kRate, nFirstIntervalMs);
    clock.Schedule(kStart, nFirstIntervalMs, nLead);
    for (size_t i = 0; i < ticks.size(); i++) {
        const Tick& t = ticks[i];
        EXPECT_EQ(clock.BeginStep((LONGLONG)i, kStart + t.nArrive, kRate, i % nPassSteps == 0) - kStart, t.nFrame)
            << pszCase << ", tick " << i;
        EXPECT_EQ(clock.Schedule(kStart + t.nArrive + 10, t.nIntervalMs, nLead), t.nWaitMs)
            << pszCase << ", tick " << i;
    }
}

TEST(StepClock, StepsFallOnTheirFramesWhenTheTicksCome)
{
    // 125 ms is 2756.25 frames: each step of the pass is rounded once from
    // the pass's first step, never summed up.
    RunTicks("on time", 125,
             {{2756, 125, 2756, 125}, {5512, 125, 5512, 125}, {8269, 125, 8269, 125}, {11025, 125, 11025, 125}});
    // Late or early by less than an interval: the frames do not move, the
    // next wait is shortened or lengthened to match.
    RunTicks("late and early ticks", 125,
             {{2900, 125, 2756, 119}, {5000, 125, 5512, 148}, {9000, 125, 8269, 92}, {11025, 125, 11025, 125}});
    // With a lead the tick comes that much before its frame.
    RunTicks("lead", 125, {{2315, 125, 2756, 125}, {5071, 125, 5512, 125}}, 32, 441);
}

// A device whose count runs 10 % fast against the system clock: the wait in
// system milliseconds is that much shorter, the frames stay the same.
TEST(StepClock, ADeviceOffTheSystemClockIsWaitedForAtItsPace)
{
    CStepClock clock;
    clock.Reset(kStart, kRate, 125);
    EXPECT_EQ(clock.Schedule(kStart, 125, 0, kRate * 11 / 10), 114); // 2756 frames at 24,255 a second
    EXPECT_EQ(clock.BeginStep(0, kStart + 2756, kRate, TRUE), kStart + 2756);
    EXPECT_EQ(clock.Schedule(kStart + 2756, 125, 0, kRate), 125);
}

TEST(StepClock, ATempoChangeReanchorsAtTheNextStep)
{
    // 250 ms steps (5512.5 frames, rounded up); at the second tick the
    // interval becomes 150 ms (3307.5), counted from that step's own frame
    // however late it came.
    RunTicks("faster", 250,
             {{5513, 250, 5513, 250},
              {11200, 150, 11026, 142},
              {14334, 150, 14334, 150},
              {17641, 200, 17641, 200}});
}

TEST(StepClock, ATickMoreThanAnIntervalOffPlaysAtOnceAndTheGridMovesOn)
{
    // The second tick is 180 ms late on 125 ms steps: it plays when it comes
    // and the next step follows one interval later, with no burst of
    // catch-up steps. A count that jumped ahead or back (a new device) does
    // the same.
    RunTicks("held up", 125, {{2756, 125, 2756, 125}, {9482, 125, 9482, 125}, {12238, 125, 12238, 125}});
    RunTicks("count started again", 125, {{2756, 125, 2756, 125}, {-700000, 125, -700000, 125}});
}

} // namespace
