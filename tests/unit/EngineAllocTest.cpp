// A trigger allocates nothing: the sequencer fires up to twenty per step
// from its tick. Counted with a hook on the global allocator that is off
// unless a test switches it on.
#include "EngineTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_bCountAllocations{false};
std::atomic<int> g_nAllocations{0};

void* CountedAlloc(size_t cb)
{
    if (g_bCountAllocations.load(std::memory_order_relaxed))
        g_nAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(cb ? cb : 1);
}

class CAllocationCounter
{
public:
    CAllocationCounter()
    {
        g_nAllocations = 0;
        g_bCountAllocations = true;
    }
    ~CAllocationCounter() { g_bCountAllocations = false; }
    int GetCount() const { return g_nAllocations.load(); }
};

} // namespace

void* operator new(size_t cb)
{
    if (void* p = CountedAlloc(cb))
        return p;
    throw std::bad_alloc();
}

void* operator new[](size_t cb)
{
    if (void* p = CountedAlloc(cb))
        return p;
    throw std::bad_alloc();
}

void* operator new(size_t cb, const std::nothrow_t&) noexcept
{
    return CountedAlloc(cb);
}

void* operator new[](size_t cb, const std::nothrow_t&) noexcept
{
    return CountedAlloc(cb);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

namespace {

using namespace enginetest;

TEST_F(EngineTest, TriggeringAllocatesNothing)
{
    ASSERT_EQ(LoadRamp(0, 5000, 4), LOAD_OK);
    ASSERT_EQ(LoadRamp(1, 5000, 1), LOAD_OK);
    m_pEngine->EnableDevice(TRUE);
    int nAllocations;
    {
        CAllocationCounter counter;
        for (int nHit = 0; nHit < 100; nHit++) {
            m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
            m_pEngine->PlaySample(1, -1, -1000, -500, 30000, nHit & 1);
            m_pEngine->SetVolume(0, -100);
            m_pEngine->IsPlaying(0);
        }
        nAllocations = counter.GetCount();
    }
    EXPECT_EQ(nAllocations, 0);
    // The hook does count: a plain allocation shows.
    {
        CAllocationCounter counter;
        void* volatile p = ::operator new(16);
        ::operator delete(p);
        EXPECT_EQ(counter.GetCount(), 1);
    }
}

} // namespace
