// Playback and export agree to the frame: the step clock places each step
// of a pass where the export renders it, pass after pass.
#include "model/PatternRender.h"
#include "model/StepClock.h"

#include <gtest/gtest.h>

namespace {

const DWORD kRate = 22050;
const LONGLONG kStart = 777777; // any frame of the count

// The frames of a pass are the export's, pass after pass: every pass
// starts where the last one ended, GetPassFrames later.
TEST(StepClock, PlaybackAndExportAgreeToTheFrame)
{
    for (int nPeriod : {125, 333, 151}) {
        PatternData data;
        data.nStepPeriod = nPeriod;
        data.nSpeedDivisor = 1;
        data.nBars = 1;
        CStepClock clock;
        clock.Reset(kStart, kRate, nPeriod);
        clock.Schedule(kStart, nPeriod, 0);
        LONGLONG nPassStart = 0;
        for (int n = 0; n < 8 * 5; n++) {
            int s = n % 8;
            if (s == 0 && n > 0)
                nPassStart += GetPassFrames(data, kRate);
            LONGLONG nWant = kStart + (LONGLONG)GetStepFrame(data, 1, kRate) + nPassStart + GetStepFrame(data, s, kRate);
            LONGLONG nFrame = clock.BeginStep(n, nWant, kRate, s == 0);
            ASSERT_EQ(nFrame, nWant) << nPeriod << " ms, step " << n;
            clock.Schedule(nWant, nPeriod, 0);
        }
    }
}

// The same with the exact tempo and swing: the clock's frames are the
// export's, pass after pass, and a swing or tempo change mid-pass counts
// from the next step without moving the steps already placed.
TEST(StepClock, PlaybackAndExportAgreeWithExactTempoAndSwing)
{
    struct Case
    {
        LONG nTempo, nDivisor, nSwing, nNote;
    } const cases[] = {{13000, 1, 50, 16}, {13000, 2, 66, 16}, {12345, 2, 75, 8}, {18300, 1, 54, 8}, {4000, 2, 62, 16}};
    for (const Case& c : cases) {
        PatternData data;
        data.nTempo = c.nTempo;
        data.nSpeedDivisor = c.nDivisor;
        data.nBars = 2;
        data.nSwing = c.nSwing;
        data.nSwingNote = c.nNote;
        const StepTiming timing = GetStepTiming(data);
        CStepClock clock;
        clock.Reset(kStart, kRate, timing);
        clock.Schedule(kStart, timing, 0);
        // Play to the first step is one straight step.
        StepTiming straight = timing;
        straight.nSwingSteps = 0;
        const LONGLONG nFirst = kStart + StepTimingFrame(straight, 1, kRate);
        LONGLONG nPassStart = 0;
        for (int n = 0; n < 16 * 5; n++) {
            int s = n % 16;
            if (s == 0 && n > 0)
                nPassStart += GetPassFrames(data, kRate);
            LONGLONG nWant = nFirst + nPassStart + GetStepFrame(data, s, kRate);
            ASSERT_EQ(clock.BeginStep(n, nWant, kRate, s == 0), nWant) << c.nTempo << " " << c.nSwing << " %, step " << n;
            clock.Schedule(nWant, timing, 0);
        }
    }
}

TEST(StepClock, ASwingChangeCountsFromTheNextStep)
{
    PatternData data;
    data.nTempo = 12000;
    data.nSpeedDivisor = 2;
    data.nBars = 4;
    const StepTiming straight = GetStepTiming(data);
    data.nSwing = 75;
    const StepTiming swung = GetStepTiming(data);
    CStepClock clock;
    clock.Reset(kStart, kRate, straight);
    clock.Schedule(kStart, straight, 0);
    // 120 BPM sixteenths: 2756.25 frames. Steps 0 and 1 straight, then the
    // swing comes: counted from step 1's place, step 2 starts a pair, step 3
    // falls half a step late, step 4 is on the grid again.
    LONGLONG nAt = clock.BeginStep(0, kStart + 2756, kRate, TRUE);
    ASSERT_EQ(nAt, kStart + 2756);
    clock.Schedule(nAt, straight, 0);
    ASSERT_EQ(clock.BeginStep(1, nAt + 2756, kRate, FALSE), nAt + 2756);
    clock.Schedule(nAt + 2756, swung, 0);
    EXPECT_EQ(clock.FrameOf(2), nAt + 2756 + 2756); // one step: 2756.25
    EXPECT_EQ(clock.FrameOf(3), nAt + 2756 + 6891); // 2.5 steps: 6890.6
    EXPECT_EQ(clock.FrameOf(4), nAt + 2756 + 8269); // 3 steps: 8268.75
}

} // namespace
