// What the sequencer sends while it plays: each step's hits as notes on the
// drum channel, the clock (24 to the quarter) and Start, Stop and Song
// Position, all at the due times the sequencer gives, on the port's clock.
#pragma once

#include "midi/MidiPort.h"

#define MIDI_CLOCKS_PER_QUARTER 24
#define MIDI_DRUM_CHANNEL 9 // channel 10 as musicians count

struct MidiHit
{
    uint8_t nNote;
    uint8_t nVelocity;
};

class CMidiTransport
{
public:
    // NULL: nothing is sent.
    void SetPort(CMidiPort* pPort) { m_pPort = pPort; }
    CMidiPort* GetPort() const { return m_pPort; }
    void SetClockOut(bool bOn) { m_bClockOut = bOn; }
    bool GetClockOut() const { return m_bClockOut; }

    // One step, its notes due at nDueNs, its clocks (nClocks, evenly over
    // the step's nStepNs) from nClockNs, the step's place on the straight
    // grid (swing moves the notes, never the clock): with bFirst (the run's
    // first step) Song Position 0 and Start come first; each note ends
    // halfway to the next step.
    void Step(int64_t nDueNs, int64_t nStepNs, int nClocks, bool bFirst, const MidiHit* pHits, int nHits)
    {
        Step(nDueNs, nDueNs, nStepNs, nClocks, bFirst, pHits, nHits);
    }
    void Step(int64_t nDueNs, int64_t nClockNs, int64_t nStepNs, int nClocks, bool bFirst, const MidiHit* pHits,
              int nHits);
    // Stop: what was queued and not due is dropped, the notes of the last
    // step are ended and Stop goes at once.
    void Stop();

private:
    CMidiPort* m_pPort = nullptr;
    bool m_bClockOut = true;
    bool m_bRunning = false;
    MidiHit m_lastHits[32];
    int m_nLastHits = 0;
};
