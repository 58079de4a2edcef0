#include "model/TapTempo.h"

#include "model/PatternFile.h"

#include <algorithm>

LONG CTapTempo::Tap(LONGLONG nNs)
{
    if (m_nTaps > 0 && (nNs - m_anTaps[m_nTaps - 1] > kRunGapNs || nNs <= m_anTaps[m_nTaps - 1]))
        m_nTaps = 0;
    if (m_nTaps == kMaxTaps) {
        std::copy(m_anTaps + 1, m_anTaps + kMaxTaps, m_anTaps);
        m_nTaps--;
    }
    m_anTaps[m_nTaps++] = nNs;
    if (m_nTaps < kFirstTaps)
        return 0;
    // The average beat is the run's span over its beats; in hundredths of a
    // BPM, rounded to the nearest.
    const LONGLONG nSpan = m_anTaps[m_nTaps - 1] - m_anTaps[0];
    const __int128 nNum = (__int128)(m_nTaps - 1) * 60 * 100 * 1000000000LL;
    const LONGLONG nTempo = (LONGLONG)((2 * nNum + nSpan) / (2 * (__int128)nSpan));
    return (LONG)std::clamp<LONGLONG>(nTempo, TEMPO_EXACT_MIN, TEMPO_EXACT_MAX);
}
