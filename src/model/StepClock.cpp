#include "model/StepClock.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

LONGLONG StepClockNow()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (LONGLONG)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

namespace {

__int128 FloorDiv(__int128 a, __int128 b)
{
    __int128 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Where step nStep lies in fiftieths of a step from the pass's first step:
// 50 a step, and swing moves the steps inside a pair by up to half a step
// (at 75 %), most at the pair's middle.
__int128 SwungFiftieths(const StepTiming& t, LONGLONG nStep)
{
    __int128 n = (__int128)nStep * 50;
    if (t.IsStraight() || nStep < 0)
        return n;
    const LONGLONG nPair = 2 * (LONGLONG)t.nSwingSteps;
    const LONGLONG q = nStep % nPair;
    const LONGLONG nFromEdge = q <= t.nSwingSteps ? q : nPair - q;
    return n + (__int128)nFromEdge * (t.nSwing - SWING_STRAIGHT_PERCENT);
}

// Fiftieths of a step to frames at nRate, rounded to the nearest, halves
// up, as the export rounds its steps.
LONGLONG FiftiethsToFrames(const StepTiming& t, __int128 nFiftieths, DWORD nRate)
{
    const __int128 nDen = (__int128)t.nDen * 50;
    return (LONGLONG)FloorDiv(2 * nFiftieths * t.nNum * nRate + nDen, 2 * nDen);
}

} // namespace

StepTiming MakeStepTiming(LONG nStepPeriod, LONG nSpeedDivisor, LONG nTempo, LONG nSwing, LONG nSwingNote)
{
    StepTiming t;
    const LONG nDivisor = nSpeedDivisor == 2 ? 2 : 1;
    if (nTempo > 0) {
        // An eighth lasts 30 / BPM seconds: 3000 / nTempo.
        t.nNum = 3000;
        t.nDen = (LONGLONG)nTempo * nDivisor;
    } else {
        t.nNum = std::max<LONG>(1, nStepPeriod / nDivisor);
        t.nDen = 1000;
    }
    t.nSwing = (int)std::clamp<LONG>(nSwing, SWING_STRAIGHT_PERCENT, SWING_MAX_PERCENT);
    // Steps from a pair's start to its offbeat: an eighth pair on sixteenth
    // steps spans four of them; a sixteenth pair on eighth steps has no step
    // at its offbeat, so nothing moves.
    const LONG nStepNote = 8 * nDivisor;
    t.nSwingSteps = nSwingNote == 8 ? (int)(nStepNote / 8) : nSwingNote == 16 && nStepNote == 16 ? 1 : 0;
    return t;
}

LONGLONG StepTimingFrame(const StepTiming& timing, LONGLONG nStep, DWORD nRate)
{
    return FiftiethsToFrames(timing, SwungFiftieths(timing, nStep), nRate);
}

LONGLONG StepTimingNearestStep(const StepTiming& timing, LONGLONG nFrame, DWORD nRate)
{
    // Swing moves a step by half a step for each step it lies from its
    // pair's edge, so the nearest lies within that reach of the straight
    // step before nFrame.
    const LONGLONG nStraight = (LONGLONG)FloorDiv((__int128)nFrame * timing.nDen, (__int128)timing.nNum * nRate);
    const LONGLONG nReach = 1 + (timing.IsStraight() ? 0 : timing.nSwingSteps);
    LONGLONG nBest = std::max<LONGLONG>(0, nStraight - nReach);
    LONGLONG nBestOff = std::llabs(StepTimingFrame(timing, nBest, nRate) - nFrame);
    for (LONGLONG s = nBest + 1; s <= std::max<LONGLONG>(0, nStraight + nReach); s++) {
        const LONGLONG nOff = std::llabs(StepTimingFrame(timing, s, nRate) - nFrame);
        if (nOff < nBestOff)
            nBest = s, nBestOff = nOff;
    }
    return nBest;
}

int StepTimingMs(const StepTiming& timing)
{
    return (int)std::max<LONGLONG>(1, timing.nNum * 1000 / timing.nDen);
}

int StepTimingShortestMs(const StepTiming& timing)
{
    if (timing.IsStraight())
        return StepTimingMs(timing);
    return (int)std::max<LONGLONG>(1, timing.nNum * 1000 * (100 - timing.nSwing) / (50 * timing.nDen));
}

void CStepClock::Reset(LONGLONG nNowFrame, DWORD nRate, const StepTiming& timing)
{
    m_nRate = nRate ? nRate : STEP_CLOCK_NOW_RATE;
    m_timing = timing;
    m_nAnchorFrame = nNowFrame;
    m_nAnchorStep = -1;
    m_nPassStep = 0;
    m_nStep = -1;
}

LONGLONG CStepClock::FrameOf(LONGLONG nStep) const
{
    // From the anchor step's place on the straight grid to nStep's swung one.
    return m_nAnchorFrame + FiftiethsToFrames(m_timing,
                                              SwungFiftieths(m_timing, nStep - m_nPassStep) -
                                                  (__int128)50 * (m_nAnchorStep - m_nPassStep),
                                              m_nRate);
}

LONGLONG CStepClock::FramesOf(int nMs) const
{
    return ((LONGLONG)nMs * m_nRate * 2 + 1000) / 2000;
}

LONGLONG CStepClock::BeginStep(LONGLONG nStep, LONGLONG nNowFrame, DWORD nRate, BOOL bPassStart)
{
    LONGLONG nFrame = FrameOf(nStep);
    LONGLONG nSlack = FramesOf(GetIntervalMs());
    if (nRate != m_nRate || nFrame + nSlack < nNowFrame || nFrame > nNowFrame + 2 * nSlack) {
        m_nRate = nRate ? nRate : STEP_CLOCK_NOW_RATE;
        nFrame = nNowFrame;
        bPassStart = TRUE;
    }
    if (bPassStart) {
        m_nAnchorFrame = nFrame;
        m_nAnchorStep = nStep;
        m_nPassStep = nStep;
    }
    m_nStep = nStep;
    return nFrame;
}

int CStepClock::Schedule(LONGLONG nNowFrame, const StepTiming& timing, LONGLONG nLeadFrames, LONGLONG nPace)
{
    if (!(timing == m_timing)) {
        // The grid goes on from where the last step's straight place was,
        // so a change on a swung step does not shift the steps after it.
        StepTiming straight = m_timing;
        straight.nSwingSteps = 0;
        m_nAnchorFrame += FiftiethsToFrames(straight, (__int128)50 * (m_nStep - m_nAnchorStep), m_nRate);
        m_nAnchorStep = m_nStep;
        m_timing = timing;
    }
    LONGLONG nAhead = FrameOf(m_nStep + 1) - nLeadFrames - nNowFrame;
    if (nAhead <= 0)
        return 0;
    LONGLONG nPer = nPace > 0 ? nPace : m_nRate;
    return (int)(((__int128)nAhead * 1000 + nPer - 1) / nPer);
}
