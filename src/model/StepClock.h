// Where each step of the sequencer sounds, on the output's own frame count.
// The first step of a pass starts a new anchor, and step s of the pass falls
// s x interval after it, rounded to a frame once per step (never summed up),
// as the export renders it: playback and the exported file agree to the
// frame, and the tempo is the device's, not the system clock's. Each tick
// carries its step's number, so when the tick ran does not move its hits.
#pragma once

#include "platform/wintypes.h"

// Nanoseconds on CLOCK_MONOTONIC: the count the sequencer falls back on when
// the engine has no output that counts frames (1,000,000,000 per second).
LONGLONG StepClockNow();
#define STEP_CLOCK_NOW_RATE 1000000000

class CStepClock
{
public:
    CStepClock() : m_nAnchorFrame(0), m_nAnchorStep(0), m_nRate(STEP_CLOCK_NOW_RATE), m_nIntervalMs(0), m_nStep(0) {}

    // Play: nNowFrame is where a hit made now would start, on a count of
    // nRate frames per second. Step 0, the first, sounds one interval later.
    void Reset(LONGLONG nNowFrame, DWORD nRate, int nIntervalMs);
    // The tick of step nStep came with the count at nNowFrame: the frame its
    // hits start at. bPassStart: the step begins a pass of the pattern, and
    // the pass counts from it. A tick more than one interval off its frame
    // (held up that long, or a count that started again with a new device)
    // plays now and the grid moves on from there, so there is never a burst
    // of steps catching up.
    LONGLONG BeginStep(LONGLONG nStep, LONGLONG nNowFrame, DWORD nRate, BOOL bPassStart);
    // After BeginStep: the interval to the next step (read now, so a tempo
    // change counts from the next step) and the wait in whole milliseconds
    // until the count stands nLeadFrames before that step's frame, rounded
    // up; 0 when that is passed already. nPace is how many frames the count
    // runs on per second of the system clock (0: its own rate): a device
    // whose clock is off the system's is waited for at its own pace.
    int Schedule(LONGLONG nNowFrame, int nIntervalMs, LONGLONG nLeadFrames, LONGLONG nPace = 0);

    LONGLONG FrameOf(LONGLONG nStep) const;
    LONGLONG FramesOf(int nMs) const;
    DWORD GetRate() const { return m_nRate; }
    int GetIntervalMs() const { return m_nIntervalMs; }

private:
    LONGLONG m_nAnchorFrame; // where step m_nAnchorStep sounds
    LONGLONG m_nAnchorStep;
    DWORD m_nRate;
    int m_nIntervalMs;
    LONGLONG m_nStep; // the step last begun
};
