#include "midi/ClockFollower.h"

#include <cmath>

void CClockFollower::Reset()
{
    m_nCount = 0;
    m_nNext = 0;
    m_nLastNs = 0;
    m_nBeatNs = 0;
    m_nCentiBpm = 0;
}

ClockEvent CClockFollower::Feed(const MidiMessage& msg)
{
    switch (msg.abData[0]) {
    case 0xFA: return CLOCK_START;
    case 0xFB: return CLOCK_CONTINUE;
    case 0xFC: return CLOCK_STOP;
    case 0xF8: break;
    default: return CLOCK_NONE;
    }
    // A clock after a gap of two beats starts the count again: the tempo is
    // not taken across the gap.
    int64_t nLast = m_nLastNs.load(std::memory_order_relaxed);
    int64_t nBeat = m_nBeatNs.load(std::memory_order_relaxed);
    if (m_nCount > 0 && (msg.nTimeNs < nLast || (nBeat > 0 && msg.nTimeNs - nLast > 2 * nBeat) ||
                         (nBeat == 0 && msg.nTimeNs - nLast > 1000000000))) {
        m_nCount = 0;
        m_nNext = 0;
    }
    m_nLastNs.store(msg.nTimeNs, std::memory_order_relaxed);
    // The spacing of the clocks in the window (up to two beats) as the line
    // that fits them best: the wobble of each one's time hardly moves it.
    m_times[m_nNext] = msg.nTimeNs;
    m_nNext = (m_nNext + 1) % kWindow;
    if (m_nCount < kWindow)
        m_nCount++;
    if (m_nCount < 2)
        return CLOCK_NONE;
    const int nFirst = m_nCount < kWindow ? 0 : m_nNext;
    const int64_t nBase = m_times[nFirst];
    const double fMeanI = (m_nCount - 1) / 2.0;
    double fMeanT = 0;
    for (int i = 0; i < m_nCount; i++)
        fMeanT += (double)(m_times[(nFirst + i) % kWindow] - nBase);
    fMeanT /= m_nCount;
    double fNum = 0, fDen = 0;
    for (int i = 0; i < m_nCount; i++) {
        double di = i - fMeanI;
        fNum += di * ((double)(m_times[(nFirst + i) % kWindow] - nBase) - fMeanT);
        fDen += di * di;
    }
    double fClockNs = fNum / fDen;
    if (fClockNs <= 0)
        return CLOCK_NONE;
    m_nBeatNs.store((int64_t)(fClockNs * 24), std::memory_order_relaxed);
    // Shown once two beats have come; clocks far outside 20..400 BPM are no
    // tempo a loop can take.
    if (m_nCount < kWindow)
        return CLOCK_NONE;
    double fBpm = 60e9 / (fClockNs * 24);
    if (fBpm < 20 || fBpm > 400)
        return CLOCK_NONE;
    int nCenti = (int)std::lround(fBpm * 100);
    if (nCenti == m_nCentiBpm.load(std::memory_order_relaxed))
        return CLOCK_NONE;
    m_nCentiBpm.store(nCenti, std::memory_order_relaxed);
    return CLOCK_TEMPO;
}

bool CClockFollower::IsFollowing(int64_t nNowNs) const
{
    int64_t nLast = m_nLastNs.load(std::memory_order_relaxed);
    int64_t nBeat = m_nBeatNs.load(std::memory_order_relaxed);
    return nLast > 0 && nBeat > 0 && nNowNs - nLast <= 2 * nBeat;
}
