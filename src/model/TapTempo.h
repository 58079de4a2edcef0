// Tap tempo: the tempo of the beats a user taps (the T key, or clicks on
// the tempo display). From the fourth tap of a run on, each tap sets the
// tempo to the average beat of the run so far, so more taps land closer; a
// pause of more than two seconds starts a new run. No wx, so it is tested
// on its own.
#pragma once

#include "platform/wintypes.h"

class CTapTempo
{
public:
    // The taps that first set a tempo, and the most a run averages over.
    static const int kFirstTaps = 4;
    static const int kMaxTaps = 32;
    static const LONGLONG kRunGapNs = 2000000000LL;

    // A tap at nNs (any monotonic count in nanoseconds). Returns the tempo
    // in hundredths of a BPM, within TEMPO_EXACT_MIN..MAX, once the run has
    // kFirstTaps taps; 0 before.
    LONG Tap(LONGLONG nNs);
    void Reset() { m_nTaps = 0; }
    int GetTapCount() const { return m_nTaps; }

private:
    LONGLONG m_anTaps[kMaxTaps] = {};
    int m_nTaps = 0;
};
