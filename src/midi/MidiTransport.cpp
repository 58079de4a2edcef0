#include "midi/MidiTransport.h"

#include <algorithm>

void CMidiTransport::Step(int64_t nDueNs, int64_t nClockNs, int64_t nStepNs, int nClocks, bool bFirst,
                          const MidiHit* pHits, int nHits)
{
    if (!m_pPort)
        return;
    if (bFirst && m_bClockOut) {
        m_pPort->Send(nClockNs, 0xF2, 0, 0);
        m_pPort->Send(nClockNs, 0xFA);
    }
    m_bRunning = true;
    if (m_bClockOut)
        m_pPort->Send(nClockNs, 0xF8);
    const uint8_t bOn = 0x90 | MIDI_DRUM_CHANNEL, bOff = 0x80 | MIDI_DRUM_CHANNEL;
    for (int i = 0; i < nHits; i++)
        m_pPort->Send(nDueNs, bOn, pHits[i].nNote & 0x7F, std::clamp<uint8_t>(pHits[i].nVelocity, 1, 127));
    // The port sends in the order of the times, so the clocks and the
    // notes' ends may be handed over in any order. The notes end halfway to
    // the next step (never later than 50 ms).
    for (int k = 1; m_bClockOut && k < nClocks; k++)
        m_pPort->Send(nClockNs + nStepNs * k / nClocks, 0xF8);
    int64_t nOffAt = nDueNs + std::min<int64_t>(nStepNs / 2, 50000000);
    for (int i = 0; i < nHits; i++)
        m_pPort->Send(nOffAt, bOff, pHits[i].nNote & 0x7F, 0x40);
    m_nLastHits = std::min(nHits, (int)(sizeof m_lastHits / sizeof m_lastHits[0]));
    std::copy(pHits, pHits + m_nLastHits, m_lastHits);
}

void CMidiTransport::Stop()
{
    if (!m_pPort || !m_bRunning)
        return;
    m_bRunning = false;
    m_pPort->CancelPending();
    int64_t nNow = MidiClockNow();
    for (int i = 0; i < m_nLastHits; i++)
        m_pPort->Send(nNow, 0x80 | MIDI_DRUM_CHANNEL, m_lastHits[i].nNote & 0x7F, 0x40);
    m_nLastHits = 0;
    if (m_bClockOut)
        m_pPort->Send(nNow, 0xFC);
}
