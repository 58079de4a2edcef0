// Where each step of the sequencer sounds, on the output's own frame count.
// The first step of a pass starts a new anchor, and step s of the pass falls
// s x interval after it, rounded to a frame once per step (never summed up),
// as the export renders it: playback and the exported file agree to the
// frame, and the tempo is the device's, not the system clock's. Each tick
// carries its step's number, so when the tick ran does not move its hits.
#pragma once

#include "platform/wintypes.h"

// How long a step lasts and where swing moves the steps: what the
// sequencer and the export place the steps by. A step lasts nNum / nDen
// seconds. With swing the pattern falls into pairs of 2 x nSwingSteps
// steps (nSwingSteps 0: nothing swings) and the pair's second half starts
// at nSwing percent of the pair, the steps between moving in proportion.
struct StepTiming
{
    LONGLONG nNum = 250;
    LONGLONG nDen = 1000;
    int nSwing = 50;
    int nSwingSteps = 0;
    bool operator==(const StepTiming&) const = default;
    // 50 %, or nothing to swing: every step on the straight grid.
    bool IsStraight() const { return nSwing == 50 || nSwingSteps <= 0; }
};

// The swing range in percent.
#define SWING_STRAIGHT_PERCENT 50
#define SWING_MAX_PERCENT 75

// The timing of a pattern's steps. nTempo is the tempo in hundredths of a
// BPM (a step is an eighth, a sixteenth at speed divisor 2); 0 for a
// pattern that has only its step period of whole milliseconds, which then
// sets the step as it always did (the period over the divisor, in whole
// ms). nSwingNote is 8 or 16: the notes that swing.
StepTiming MakeStepTiming(LONG nStepPeriod, LONG nSpeedDivisor, LONG nTempo, LONG nSwing, LONG nSwingNote);
// Frames from a pass's first step to the start of step nStep of the pass
// at nRate: round((nStep + its swing) x step x nRate), halves up, never
// summed up step by step.
LONGLONG StepTimingFrame(const StepTiming& timing, LONGLONG nStep, DWORD nRate);
// The other way: the step (0 or later) whose StepTimingFrame lies nearest
// nFrame; of two as near, the earlier.
LONGLONG StepTimingNearestStep(const StepTiming& timing, LONGLONG nFrame, DWORD nRate);
// The step length in milliseconds, rounded down, at least 1.
int StepTimingMs(const StepTiming& timing);
// The shortest time from one step to the next, in milliseconds (a swung
// pair's second half is the shorter one).
int StepTimingShortestMs(const StepTiming& timing);

// Nanoseconds on CLOCK_MONOTONIC: the count the sequencer falls back on when
// the engine has no output that counts frames (1,000,000,000 per second).
LONGLONG StepClockNow();
#define STEP_CLOCK_NOW_RATE 1000000000

class CStepClock
{
public:
    CStepClock() : m_nAnchorFrame(0), m_nAnchorStep(0), m_nPassStep(0), m_nRate(STEP_CLOCK_NOW_RATE), m_nStep(0) {}

    // Play: nNowFrame is where a hit made now would start, on a count of
    // nRate frames per second. Step 0, the first, sounds one interval later.
    void Reset(LONGLONG nNowFrame, DWORD nRate, const StepTiming& timing);
    void Reset(LONGLONG nNowFrame, DWORD nRate, int nIntervalMs) { Reset(nNowFrame, nRate, MsTiming(nIntervalMs)); }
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
    // A change of swing counts from the next step as a tempo change does.
    int Schedule(LONGLONG nNowFrame, const StepTiming& timing, LONGLONG nLeadFrames, LONGLONG nPace = 0);
    int Schedule(LONGLONG nNowFrame, int nIntervalMs, LONGLONG nLeadFrames, LONGLONG nPace = 0)
    {
        return Schedule(nNowFrame, MsTiming(nIntervalMs), nLeadFrames, nPace);
    }

    LONGLONG FrameOf(LONGLONG nStep) const;
    LONGLONG FramesOf(int nMs) const;
    DWORD GetRate() const { return m_nRate; }
    int GetIntervalMs() const { return StepTimingMs(m_timing); }
    // The half of the shortest gap between two steps, in milliseconds.
    int GetHalfGapMs() const { return StepTimingShortestMs(m_timing) / 2; }
    const StepTiming& GetTiming() const { return m_timing; }

private:
    static StepTiming MsTiming(int nMs)
    {
        StepTiming t;
        t.nNum = nMs;
        return t;
    }
    LONGLONG m_nAnchorFrame; // step m_nAnchorStep's place on the straight grid
    LONGLONG m_nAnchorStep;
    LONGLONG m_nPassStep;    // the step that began the pass
    DWORD m_nRate;
    StepTiming m_timing;
    LONGLONG m_nStep; // the step last begun
};
