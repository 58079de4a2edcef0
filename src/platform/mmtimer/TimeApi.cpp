#include "platform/mmtimer/TimeApi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sys/prctl.h>

namespace {

using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC on Linux

// What the timer can do here: events as short as 1 ms and as long as anyone
// would wait.
const TIMECAPS kRealCaps = {1, 1000000};

enum SlotState { SLOT_FREE, SLOT_PENDING, SLOT_RUNNING };

struct EventSlot
{
    UINT uId = 0;
    SlotState state = SLOT_FREE;
    Clock::time_point deadline;
    LPTIMECALLBACK pfn = nullptr;
    DWORD_PTR dwUser = 0;
};

// The slots are fixed, so arming from a callback allocates nothing.
class CTimerThread
{
public:
    ~CTimerThread()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bQuit = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    UINT Arm(UINT uDelay, LPTIMECALLBACK pfn, DWORD_PTR dwUser)
    {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(uDelay);
        std::lock_guard<std::mutex> guard(m_lock);
        EventSlot* pSlot = FindFreeLocked();
        if (!pSlot)
            return 0;
        pSlot->uId = NextIdLocked();
        pSlot->state = SLOT_PENDING;
        pSlot->deadline = deadline;
        pSlot->pfn = pfn;
        pSlot->dwUser = dwUser;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
        m_wake.notify_one();
        return pSlot->uId;
    }

    MMRESULT Kill(UINT uId)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        EventSlot* pSlot = FindLocked(uId);
        if (!pSlot)
            return MMSYSERR_INVALPARAM;
        if (pSlot->state == SLOT_PENDING) {
            *pSlot = EventSlot();
            return TIMERR_NOERROR;
        }
        // Running now: the caller may free what the callback uses once it returns.
        if (std::this_thread::get_id() != m_thread.get_id())
            m_done.wait(guard, [pSlot, uId] { return pSlot->uId != uId; });
        return TIMERR_NOERROR;
    }

private:
    EventSlot* FindFreeLocked()
    {
        for (EventSlot& slot : m_slots)
            if (slot.state == SLOT_FREE)
                return &slot;
        return nullptr;
    }

    EventSlot* FindLocked(UINT uId)
    {
        if (uId == 0)
            return nullptr;
        for (EventSlot& slot : m_slots)
            if (slot.state != SLOT_FREE && slot.uId == uId)
                return &slot;
        return nullptr;
    }

    UINT NextIdLocked()
    {
        for (;;) {
            UINT uId = m_uNextId++;
            if (uId != 0 && !FindLocked(uId))
                return uId;
        }
    }

    EventSlot* EarliestLocked()
    {
        EventSlot* pFirst = nullptr;
        for (EventSlot& slot : m_slots)
            if (slot.state == SLOT_PENDING && (!pFirst || slot.deadline < pFirst->deadline))
                pFirst = &slot;
        return pFirst;
    }

    void Run()
    {
        pthread_setname_np(pthread_self(), "mmtimer");
        prctl(PR_SET_TIMERSLACK, 1UL); // wake as close to the deadline as the kernel can
        std::unique_lock<std::mutex> guard(m_lock);
        while (!m_bQuit) {
            EventSlot* pSlot = EarliestLocked();
            if (!pSlot) {
                m_wake.wait(guard);
                continue;
            }
            if (Clock::now() < pSlot->deadline) {
                m_wake.wait_until(guard, pSlot->deadline);
                continue;
            }
            pSlot->state = SLOT_RUNNING;
            UINT uId = pSlot->uId;
            LPTIMECALLBACK pfn = pSlot->pfn;
            DWORD_PTR dwUser = pSlot->dwUser;
            guard.unlock();
            pfn(uId, 0, dwUser, 0, 0);
            guard.lock();
            *pSlot = EventSlot();
            m_done.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    EventSlot m_slots[MMTIMER_MAX_EVENTS];
    UINT m_uNextId = 1;
    bool m_bQuit = false;
    std::thread m_thread;
};

// Never destroyed: at exit, and in a child that a library forks (which has
// the object but not its thread), nothing may wait to join the timer thread.
CTimerThread& TimerThread()
{
    static CTimerThread* s_pThread = new CTimerThread;
    return *s_pThread;
}

std::mutex g_capsLock;
bool g_bCapsOverride = false;
TIMECAPS g_capsOverride = kRealCaps;
std::map<UINT, UINT> g_periodRequests; // guarded by g_capsLock
// Read by timeSetEvent on the timer thread, which takes no lock for it.
std::atomic<UINT> g_uMaxDelay{kRealCaps.wPeriodMax};

std::atomic<MMTIMER_ARMPROC> g_pfnArmObserver{nullptr};
std::atomic<void*> g_pArmContext{nullptr};

TIMECAPS CurrentCapsLocked()
{
    return g_bCapsOverride ? g_capsOverride : kRealCaps;
}

} // namespace

MMRESULT timeGetDevCaps(TIMECAPS* ptc, UINT cbtc)
{
    if (!ptc || cbtc != sizeof(TIMECAPS))
        return TIMERR_NOCANDO;
    std::lock_guard<std::mutex> guard(g_capsLock);
    *ptc = CurrentCapsLocked();
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT uPeriod)
{
    std::lock_guard<std::mutex> guard(g_capsLock);
    TIMECAPS caps = CurrentCapsLocked();
    if (uPeriod < caps.wPeriodMin || uPeriod > caps.wPeriodMax)
        return TIMERR_NOCANDO;
    g_periodRequests[uPeriod]++;
    return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT uPeriod)
{
    std::lock_guard<std::mutex> guard(g_capsLock);
    auto it = g_periodRequests.find(uPeriod);
    if (it == g_periodRequests.end() || it->second == 0)
        return TIMERR_NOCANDO;
    it->second--;
    return TIMERR_NOERROR;
}

UINT timeSetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser, UINT fuEvent)
{
    if (!lpTimeProc || uDelay == 0 || fuEvent != (TIME_ONESHOT | TIME_CALLBACK_FUNCTION))
        return 0;
    if (uDelay > g_uMaxDelay.load(std::memory_order_relaxed))
        return 0;
    // Seen before arming, so an observer never sees a wait after its event fired.
    if (MMTIMER_ARMPROC pfn = g_pfnArmObserver.load(std::memory_order_acquire))
        pfn(uDelay, uResolution, g_pArmContext.load(std::memory_order_acquire));
    return TimerThread().Arm(uDelay, lpTimeProc, dwUser);
}

MMRESULT timeKillEvent(UINT uTimerId)
{
    return TimerThread().Kill(uTimerId);
}

DWORD timeGetTime()
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
    return (DWORD)ms.count();
}

void SetTimerDevCapsOverride(const TIMECAPS* ptc)
{
    std::lock_guard<std::mutex> guard(g_capsLock);
    g_bCapsOverride = ptc != nullptr;
    if (ptc)
        g_capsOverride = *ptc;
    g_uMaxDelay.store(CurrentCapsLocked().wPeriodMax, std::memory_order_relaxed);
}

UINT GetTimerPeriodRequests(UINT uPeriod)
{
    std::lock_guard<std::mutex> guard(g_capsLock);
    auto it = g_periodRequests.find(uPeriod);
    return it == g_periodRequests.end() ? 0 : it->second;
}

void SetTimerArmObserver(MMTIMER_ARMPROC pfnObserver, void* pContext)
{
    g_pArmContext.store(pContext, std::memory_order_release);
    g_pfnArmObserver.store(pfnObserver, std::memory_order_release);
}
