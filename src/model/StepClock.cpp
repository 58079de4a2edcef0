#include "model/StepClock.h"

#include <ctime>

LONGLONG StepClockNow()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (LONGLONG)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

namespace {

// Rounded to the nearest, halves up, as the export rounds its steps.
LONGLONG RoundedFrames(LONGLONG nSteps, int nIntervalMs, DWORD nRate)
{
    __int128 n = (__int128)nSteps * nIntervalMs * nRate;
    return (LONGLONG)((2 * n + 1000) / 2000);
}

} // namespace

void CStepClock::Reset(LONGLONG nNowFrame, DWORD nRate, int nIntervalMs)
{
    m_nRate = nRate ? nRate : STEP_CLOCK_NOW_RATE;
    m_nIntervalMs = nIntervalMs;
    m_nAnchorFrame = nNowFrame;
    m_nAnchorStep = -1;
    m_nStep = -1;
}

LONGLONG CStepClock::FrameOf(LONGLONG nStep) const
{
    return m_nAnchorFrame + RoundedFrames(nStep - m_nAnchorStep, m_nIntervalMs, m_nRate);
}

LONGLONG CStepClock::FramesOf(int nMs) const
{
    return RoundedFrames(1, nMs, m_nRate);
}

LONGLONG CStepClock::BeginStep(LONGLONG nStep, LONGLONG nNowFrame, DWORD nRate, BOOL bPassStart)
{
    LONGLONG nFrame = FrameOf(nStep);
    LONGLONG nSlack = FramesOf(m_nIntervalMs);
    if (nRate != m_nRate || nFrame + nSlack < nNowFrame || nFrame > nNowFrame + 2 * nSlack) {
        m_nRate = nRate ? nRate : STEP_CLOCK_NOW_RATE;
        nFrame = nNowFrame;
        bPassStart = TRUE;
    }
    if (bPassStart) {
        m_nAnchorFrame = nFrame;
        m_nAnchorStep = nStep;
    }
    m_nStep = nStep;
    return nFrame;
}

int CStepClock::Schedule(LONGLONG nNowFrame, int nIntervalMs, LONGLONG nLeadFrames, LONGLONG nPace)
{
    if (nIntervalMs != m_nIntervalMs) {
        m_nAnchorFrame = FrameOf(m_nStep);
        m_nAnchorStep = m_nStep;
        m_nIntervalMs = nIntervalMs;
    }
    LONGLONG nAhead = FrameOf(m_nStep + 1) - nLeadFrames - nNowFrame;
    if (nAhead <= 0)
        return 0;
    LONGLONG nPer = nPace > 0 ? nPace : m_nRate;
    return (int)(((__int128)nAhead * 1000 + nPer - 1) / nPer);
}
