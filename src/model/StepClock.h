// When each step of the sequencer is due. Step n of a run is due at
// start + n x interval on the monotonic clock, so a tick that comes late
// shortens the wait for the next one instead of pushing every later step
// back, and the played tempo is the shown tempo.
#pragma once

#include "platform/wintypes.h"

// Nanoseconds on CLOCK_MONOTONIC, the clock the sound device places hits on.
LONGLONG StepClockNow();

class CStepClock
{
public:
    CStepClock() : m_nDueNs(0), m_nIntervalNs(0) {}

    // Play was pressed at nNowNs; the first Schedule counts from there.
    void Reset(LONGLONG nNowNs);
    // A tick arrived at nNowNs: the time its step's hits belong to. A tick
    // later than one whole interval plays at once and the grid moves on from
    // there, so there is never a burst of steps catching up.
    LONGLONG BeginStep(LONGLONG nNowNs);
    // The next step is due one interval after this one (read now, so a
    // tempo change counts from the next step): the wait in whole
    // milliseconds, rounded up so the tick never comes before its time;
    // 0 when it is due already.
    int Schedule(LONGLONG nNowNs, int nIntervalMs);

    LONGLONG GetDueTime() const { return m_nDueNs; }

private:
    // Adding the interval to the last due time is start + n x interval kept
    // exactly, re-anchored at each step where the interval changes.
    LONGLONG m_nDueNs;
    LONGLONG m_nIntervalNs;
};
