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

} // namespace
