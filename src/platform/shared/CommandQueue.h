// A fixed ring between one producer thread and one consumer thread (the UI
// thread's commands to the audio thread, MIDI to and from JACK's real-time
// thread): no locks, no allocation after construction.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

template <class T, size_t N>
class CCommandQueue
{
    static_assert((N & (N - 1)) == 0, "the ring size is a power of two");

public:
    // Producer side. FALSE when the ring is full.
    bool Push(const T& item)
    {
        size_t nTail = m_nTail.load(std::memory_order_relaxed);
        if (nTail - m_nHead.load(std::memory_order_acquire) >= N)
            return false;
        m_aItems[nTail & (N - 1)] = item;
        m_nTail.store(nTail + 1, std::memory_order_release);
        return true;
    }

    // Consumer side: the oldest item without taking it. FALSE when empty.
    bool Peek(T& item) const
    {
        size_t nHead = m_nHead.load(std::memory_order_relaxed);
        if (nHead == m_nTail.load(std::memory_order_acquire))
            return false;
        item = m_aItems[nHead & (N - 1)];
        return true;
    }

    // Consumer side. FALSE when the ring is empty.
    bool Pop(T& item)
    {
        size_t nHead = m_nHead.load(std::memory_order_relaxed);
        if (nHead == m_nTail.load(std::memory_order_acquire))
            return false;
        item = m_aItems[nHead & (N - 1)];
        m_nHead.store(nHead + 1, std::memory_order_release);
        return true;
    }

private:
    T m_aItems[N];
    std::atomic<size_t> m_nHead{0};
    std::atomic<size_t> m_nTail{0};
};
