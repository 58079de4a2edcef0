// Follows an incoming MIDI clock: the tempo from the spacing of the clocks
// (24 to the quarter), smoothed over the last two beats, and Start, Stop and
// Continue. A clock that stays away for two beats is lost: following ends
// and the last tempo stays. One thread feeds it (the port's reader); what
// it found is read from any thread.
#pragma once

#include "midi/MidiPort.h"

#include <atomic>
#include <cstdint>

enum ClockEvent
{
    CLOCK_NONE = 0,
    CLOCK_START,    // Start: play from the first step
    CLOCK_CONTINUE, // Continue: play on from where it stood
    CLOCK_STOP,
    CLOCK_TEMPO, // a tempo (first or changed by a hundredth of a BPM or more)
};

class CClockFollower
{
public:
    // A message that came in (realtime messages only; others are ignored).
    ClockEvent Feed(const MidiMessage& msg);
    // TRUE while clocks come; after nNowNs has passed two beats without one,
    // FALSE (and it stays so until the clock comes back).
    bool IsFollowing(int64_t nNowNs) const;
    // Hundredths of a BPM; 0 until two beats of clock have come.
    int GetTempoCentiBpm() const { return m_nCentiBpm.load(std::memory_order_relaxed); }
    double GetTempo() const { return GetTempoCentiBpm() / 100.0; }
    void Reset();

private:
    static const int kWindow = 48; // two beats of clocks
    int64_t m_times[kWindow] = {};
    int m_nCount = 0; // clocks in the window
    int m_nNext = 0;
    std::atomic<int64_t> m_nLastNs{0};
    std::atomic<int64_t> m_nBeatNs{0};
    std::atomic<int> m_nCentiBpm{0};
};
