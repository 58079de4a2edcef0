// A trigger allocates nothing: the sequencer fires up to twenty per step
// from its tick, and the tick itself allocates nothing either. Counted with a
// hook on the global allocator that is off unless a test switches it on.
#include "EngineTestSupport.h"
#include "model/StepClock.h"
#include "platform/msgwin/MsgWin.h"
#include "sound/MMTimer.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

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

// At 48 kHz the 22,050 Hz samples are converted once, when the device opens;
// a trigger then reads the converted sound and still allocates nothing.
TEST_F(EngineTest, TriggeringASoundConvertedToTheMixRateAllocatesNothing)
{
    WAVEFORMATEX wfx = Pcm16(2, 48000);
    m_pEngine->Initialize(nullptr, MainWindow(), &wfx, 0);
    ASSERT_EQ(LoadRamp(0, 5000, 4), LOAD_OK);
    m_pEngine->EnableDevice(TRUE);
    ASSERT_EQ(m_pEngine->GetMixRate(), 48000u);
    ASSERT_NE(m_pEngine->m_pSample[0]->pMix, nullptr);
    EXPECT_NEAR((double)m_pEngine->m_pSample[0]->pMix->size() / 2, 5000.0 * 48000 / 22050, 2.0);
    int nAllocations;
    {
        CAllocationCounter counter;
        for (int nHit = 0; nHit < 100; nHit++) {
            m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
            m_pEngine->PlaySample(0, 1000, -1000, -500, 30000, nHit & 1);
            m_pEngine->IsPlaying(0);
        }
        nAllocations = counter.GetCount();
    }
    EXPECT_EQ(nAllocations, 0);
}

// What the view does on a sequencer tick, short of drawing: the step's frame
// for its hits, the hits, and the post of the next tick after the wait the
// step clock gives. Once the timer has a record to reuse, ticks allocate
// nothing.
class CTicker : public CMessageTarget
{
public:
    static const UINT kTick = WM_USER + 1;

    CTicker(CDirectSoundEngine* pEngine) : m_pEngine(pEngine), m_timer(1), m_hWnd(CreateMessageTarget(this)) {}
    ~CTicker() override { DestroyWindow(m_hWnd); }

    void Start()
    {
        DWORD nRate = 0;
        LONGLONG nNow = Count(&nRate);
        m_clock.Reset(nNow, nRate, 2);
        m_timer.PostAfter(m_hWnd, kTick, 0, 0, m_clock.Schedule(nNow, 2, 0));
    }
    // The output's count where the engine has one, as the view reads it.
    LONGLONG Count(DWORD* pnRate)
    {
        ULONGLONG nFrame = 0;
        if (m_pEngine->GetOutputFrame(&nFrame, pnRate))
            return (LONGLONG)nFrame;
        *pnRate = STEP_CLOCK_NOW_RATE;
        return StepClockNow();
    }
    // Dispatches until nTicks more ticks have run (or five seconds passed).
    bool RunTicks(int nTicks)
    {
        int nUntil = m_nTicks + nTicks;
        for (int i = 0; i < 5000 && m_nTicks < nUntil; i++) {
            DispatchPostedMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return m_nTicks >= nUntil;
    }

    LRESULT WindowProc(UINT uMsg, WPARAM, LPARAM) override
    {
        if (uMsg != kTick)
            return 0;
        DWORD nRate = 0;
        LONGLONG nFrame = m_clock.BeginStep(m_nTicks, Count(&nRate), nRate, m_nTicks % 8 == 0);
        m_pEngine->SetPlayFrame(nRate == STEP_CLOCK_NOW_RATE ? -1 : nFrame);
        for (int nRow = 0; nRow < 2; nRow++)
            m_pEngine->PlaySample(nRow, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
        m_pEngine->SetPlayFrame(-1);
        LONGLONG nNow = Count(&nRate);
        m_timer.PostAfter(m_hWnd, kTick, 0, 0, m_clock.Schedule(nNow, 2, 0));
        m_nTicks++;
        return 0;
    }

private:
    CDirectSoundEngine* m_pEngine;
    CMMTimer m_timer;
    CStepClock m_clock;
    HWND m_hWnd;
    int m_nTicks = 0;
};

TEST_F(EngineTest, ASequencerTickAllocatesNothing)
{
    ASSERT_EQ(LoadRamp(0, 5000, 4), LOAD_OK);
    ASSERT_EQ(LoadRamp(1, 5000, 1), LOAD_OK);
    m_pEngine->EnableDevice(TRUE);
    CTicker ticker(m_pEngine);
    ticker.Start();
    ASSERT_TRUE(ticker.RunTicks(5));
    int nAllocations;
    {
        CAllocationCounter counter;
        bool bRan = ticker.RunTicks(50);
        nAllocations = counter.GetCount();
        ASSERT_TRUE(bRan);
    }
    EXPECT_EQ(nAllocations, 0);
}

} // namespace
