// A fixed ring of messages between one writer thread and one reader thread,
// without a lock or an allocation once made: the real-time side may use it.
#pragma once

#include "midi/MidiPort.h"

#include <atomic>
#include <cstddef>

template <size_t N>
class CMidiRing
{
    static_assert((N & (N - 1)) == 0, "a power of two");

public:
    bool Push(const MidiMessage& msg)
    {
        size_t nHead = m_nHead.load(std::memory_order_relaxed);
        if (nHead - m_nTail.load(std::memory_order_acquire) >= N)
            return false;
        m_items[nHead & (N - 1)] = msg;
        m_nHead.store(nHead + 1, std::memory_order_release);
        return true;
    }
    bool Pop(MidiMessage* pMsg)
    {
        size_t nTail = m_nTail.load(std::memory_order_relaxed);
        if (nTail == m_nHead.load(std::memory_order_acquire))
            return false;
        *pMsg = m_items[nTail & (N - 1)];
        m_nTail.store(nTail + 1, std::memory_order_release);
        return true;
    }

private:
    MidiMessage m_items[N];
    std::atomic<size_t> m_nHead{0};
    std::atomic<size_t> m_nTail{0};
};
