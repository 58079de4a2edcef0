#include "platform/mmtimer/TimeApi.h"
#include "platform/msgwin/MsgWin.h"
#include "sound/MMTimer.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t0)
{
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Records every wait the timer arms.
struct ArmLog
{
    std::mutex lock;
    std::vector<UINT> delays;
    std::vector<UINT> resolutions;

    ArmLog() { SetTimerArmObserver(&ArmLog::Observe, this); }
    ~ArmLog() { SetTimerArmObserver(nullptr, nullptr); }
    std::vector<UINT> Delays()
    {
        std::lock_guard<std::mutex> guard(lock);
        return delays;
    }
    static void Observe(UINT uDelay, UINT uResolution, void* p)
    {
        auto* pLog = (ArmLog*)p;
        std::lock_guard<std::mutex> guard(pLog->lock);
        pLog->delays.push_back(uDelay);
        pLog->resolutions.push_back(uResolution);
    }
};

struct CapsOverride
{
    explicit CapsOverride(TIMECAPS caps) { SetTimerDevCapsOverride(&caps); }
    ~CapsOverride() { SetTimerDevCapsOverride(nullptr); }
};

class CArrivals : public CMessageTarget
{
public:
    CArrivals() : m_hWnd(CreateMessageTarget(this)) {}
    ~CArrivals() override { DestroyWindow(m_hWnd); }
    LRESULT WindowProc(UINT uMsg, WPARAM wParam, LPARAM) override
    {
        m_msgs.push_back(uMsg);
        m_params.push_back(wParam);
        m_ms.push_back(MsSince(m_t0));
        return 0;
    }
    // Drains the queue until n messages have come or nMs have passed.
    void WaitFor(size_t n, long nMs)
    {
        while (m_msgs.size() < n && MsSince(m_t0) < nMs) {
            DispatchPostedMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    HWND m_hWnd;
    Clock::time_point m_t0 = Clock::now();
    std::vector<UINT> m_msgs;
    std::vector<WPARAM> m_params;
    std::vector<long> m_ms;
};

TEST(TimeApi, CapsAreReportedAndCanBeInjected)
{
    TIMECAPS caps = {};
    EXPECT_EQ(timeGetDevCaps(&caps, sizeof(caps)), (MMRESULT)TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_GE(caps.wPeriodMax, 1000u);
    EXPECT_EQ(timeGetDevCaps(&caps, 4), (MMRESULT)TIMERR_NOCANDO);
    EXPECT_EQ(timeGetDevCaps(nullptr, 8), (MMRESULT)TIMERR_NOCANDO);
    {
        CapsOverride over({7, 1000});
        timeGetDevCaps(&caps, sizeof(caps));
        EXPECT_EQ(caps.wPeriodMin, 7u);
        EXPECT_EQ(caps.wPeriodMax, 1000u);
        EXPECT_EQ(timeSetEvent(1001, 7, [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}, 0, 0), 0u);
    }
    timeGetDevCaps(&caps, sizeof(caps));
    EXPECT_EQ(caps.wPeriodMin, 1u);
}

TEST(TimeApi, PeriodRequestsAreCountedAndMustBeMatched)
{
    UINT before = GetTimerPeriodRequests(5);
    EXPECT_EQ(timeBeginPeriod(5), (MMRESULT)TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(5), (MMRESULT)TIMERR_NOERROR);
    EXPECT_EQ(GetTimerPeriodRequests(5), before + 2);
    EXPECT_EQ(timeEndPeriod(5), (MMRESULT)TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(5), (MMRESULT)TIMERR_NOERROR);
    EXPECT_EQ(GetTimerPeriodRequests(5), before);
    EXPECT_EQ(timeEndPeriod(12345), (MMRESULT)TIMERR_NOCANDO); // never begun
    EXPECT_EQ(timeBeginPeriod(0), (MMRESULT)TIMERR_NOCANDO);
}

struct FireLog
{
    std::mutex lock;
    std::vector<DWORD_PTR> order;
    std::vector<long> ms;
    Clock::time_point t0 = Clock::now();
    static void Proc(UINT, UINT, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR);
};
FireLog* g_pFireLog = nullptr;
void FireLog::Proc(UINT, UINT, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR)
{
    std::lock_guard<std::mutex> guard(g_pFireLog->lock);
    g_pFireLog->order.push_back(dwUser);
    g_pFireLog->ms.push_back(MsSince(g_pFireLog->t0));
}

TEST(TimeApi, OneShotEventsFireOnceInDeadlineOrderNotBefore)
{
    FireLog log;
    g_pFireLog = &log;
    UINT a = timeSetEvent(60, 1, FireLog::Proc, 60, TIME_ONESHOT);
    UINT b = timeSetEvent(20, 1, FireLog::Proc, 20, TIME_ONESHOT);
    UINT c = timeSetEvent(40, 1, FireLog::Proc, 40, TIME_ONESHOT);
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(a != b && b != c && a != c);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard<std::mutex> guard(log.lock);
    ASSERT_EQ(log.order, (std::vector<DWORD_PTR>{20, 40, 60}));
    for (size_t i = 0; i < 3; i++)
        EXPECT_GE(log.ms[i], (long)log.order[i]);
    EXPECT_EQ(timeKillEvent(a), (MMRESULT)MMSYSERR_INVALPARAM); // finished events are gone
    EXPECT_EQ(timeSetEvent(0, 1, FireLog::Proc, 0, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeSetEvent(10, 1, nullptr, 0, TIME_ONESHOT), 0u);
    g_pFireLog = nullptr;
}

TEST(TimeApi, KilledEventNeverFires)
{
    FireLog log;
    g_pFireLog = &log;
    UINT a = timeSetEvent(30, 1, FireLog::Proc, 1, TIME_ONESHOT);
    EXPECT_EQ(timeKillEvent(a), (MMRESULT)TIMERR_NOERROR);
    EXPECT_EQ(timeKillEvent(a), (MMRESULT)MMSYSERR_INVALPARAM);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    std::lock_guard<std::mutex> guard(log.lock);
    EXPECT_TRUE(log.order.empty());
    g_pFireLog = nullptr;
}

std::atomic<int> g_nCallbackState{0}; // 1 running, 2 returned

TEST(TimeApi, KillWaitsForACallbackThatIsRunning)
{
    g_nCallbackState = 0;
    UINT a = timeSetEvent(5, 1,
                          [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
                              g_nCallbackState = 1;
                              std::this_thread::sleep_for(std::chrono::milliseconds(100));
                              g_nCallbackState = 2;
                          },
                          0, TIME_ONESHOT);
    while (g_nCallbackState.load() == 0)
        std::this_thread::yield();
    EXPECT_EQ(timeKillEvent(a), (MMRESULT)TIMERR_NOERROR);
    EXPECT_EQ(g_nCallbackState.load(), 2);
}

TEST(TimeApi, CallbackMayKillItselfAndArmAnother)
{
    static std::atomic<int> s_nFired{0};
    static std::atomic<UINT> s_uSelf{0};
    s_nFired = 0;
    s_uSelf = timeSetEvent(5, 1,
                           [](UINT uId, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
                               timeKillEvent(uId); // must not wait for itself
                               timeSetEvent(5, 1, [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { s_nFired++; }, 0,
                                            TIME_ONESHOT);
                               s_nFired++;
                           },
                           0, TIME_ONESHOT);
    Clock::time_point t0 = Clock::now();
    while (s_nFired.load() < 2 && MsSince(t0) < 2000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(s_nFired.load(), 2);
}

const UINT kTick = 0x500;

TEST(MMTimer, TakesTheLargerOfItsMinimumAndTheSystemsAndGivesItBack)
{
    struct
    {
        UINT uSystemMin, uAsked, uWant;
    } cases[] = {{1, 5, 5}, {8, 5, 8}, {5, 5, 5}};
    for (auto& c : cases) {
        CapsOverride over({c.uSystemMin, 1000000});
        UINT before = GetTimerPeriodRequests(c.uWant);
        {
            CMMTimer timer(c.uAsked);
            EXPECT_EQ(timer.m_uPeriod, c.uWant);
            EXPECT_EQ(GetTimerPeriodRequests(c.uWant), before + 1);
        }
        EXPECT_EQ(GetTimerPeriodRequests(c.uWant), before);
    }
}

TEST(MMTimer, ZeroOrNegativeDelayPostsAtOnceWithoutARecord)
{
    CArrivals win;
    CMMTimer timer(5);
    ArmLog arms;
    for (int nDelay : {0, -7}) {
        timer.PostAfter(win.m_hWnd, kTick, (WPARAM)(-nDelay), 0, nDelay);
        EXPECT_EQ(timer.m_events.GetCount(), 0);
        EXPECT_TRUE(HasPostedMessages()) << nDelay; // already queued, no timer involved
    }
    EXPECT_TRUE(arms.Delays().empty());
    EXPECT_EQ(DispatchPostedMessages(), 2);
    EXPECT_EQ(win.m_params, (std::vector<WPARAM>{0, 7}));
}

TEST(MMTimer, ShortDelayIsArmedWithTheResolution)
{
    CArrivals win;
    CMMTimer timer(5);
    ArmLog arms;
    timer.PostAfter(win.m_hWnd, kTick, 0, 0, 3);
    timer.PostAfter(win.m_hWnd, kTick, 0, 0, 12);
    EXPECT_EQ(arms.Delays(), (std::vector<UINT>{5, 12}));
    EXPECT_EQ(arms.resolutions, (std::vector<UINT>{5, 5}));
    win.WaitFor(2, 2000);
    ASSERT_EQ(win.m_msgs.size(), 2u);
    EXPECT_GE(win.m_ms[0], 5);
}

TEST(MMTimer, LongDelaysAreChainedInWaitsOfAtMostTheMaximum)
{
    struct
    {
        UINT uMax;
        int nDelay;
        std::vector<UINT> want;
    } cases[] = {
        {1000, 2500, {1000, 1000, 500}},
        {40, 120, {40, 40, 40}},
        {40, 41, {40, 1}}, // a remainder below the resolution is not raised
        {40, 40, {40}},
    };
    for (auto& c : cases) {
        CapsOverride over({1, c.uMax});
        CArrivals win;
        CMMTimer timer(5);
        ArmLog arms;
        timer.PostAfter(win.m_hWnd, kTick, 0, 0, c.nDelay);
        win.WaitFor(1, c.nDelay + 1000);
        win.WaitFor(2, c.nDelay + 100); // would catch a second post
        EXPECT_EQ(win.m_msgs.size(), 1u) << c.nDelay;
        EXPECT_EQ(arms.Delays(), c.want) << c.nDelay;
        ASSERT_FALSE(win.m_ms.empty());
        EXPECT_GE(win.m_ms[0], c.nDelay);
    }
}

TEST(MMTimer, TwoPostsArriveShorterFirstAndFinishedRecordsAreSwept)
{
    CArrivals win;
    CMMTimer timer(5);
    timer.PostAfter(win.m_hWnd, kTick, 80, 0, 80);
    timer.PostAfter(win.m_hWnd, kTick, 20, 0, 20);
    EXPECT_EQ(timer.m_events.GetCount(), 2);
    win.WaitFor(2, 2000);
    EXPECT_EQ(win.m_params, (std::vector<WPARAM>{20, 80}));
    timer.PostAfter(win.m_hWnd, kTick, 1, 0, 1000);
    EXPECT_EQ(timer.m_events.GetCount(), 1); // the two finished ones went
}

TEST(MMTimer, DestroyingWithdrawsPendingPostsAndReleasesTheResolution)
{
    CArrivals win;
    UINT before = GetTimerPeriodRequests(5);
    {
        CMMTimer plain(5);
        plain.PostAfter(win.m_hWnd, kTick, 0, 0, 30);
        CapsOverride over({1, 10});
        CMMTimer chained(5);
        chained.PostAfter(win.m_hWnd, kTick, 0, 0, 45); // in the middle of its chain when destroyed
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        EXPECT_EQ(GetTimerPeriodRequests(5), before + 2);
    }
    EXPECT_EQ(GetTimerPeriodRequests(5), before);
    win.WaitFor(1, 200);
    EXPECT_TRUE(win.m_msgs.empty());
}

// Destroying a timer while its chained callbacks are re-arming must never
// leave an event armed for a freed record.
TEST(MMTimer, CancelAllIsSafeAgainstRunningCallbacks)
{
    CapsOverride over({1, 1});
    CArrivals win;
    for (int i = 0; i < 200; i++) {
        CMMTimer timer(1);
        timer.PostAfter(win.m_hWnd, kTick, 0, 0, 1000);
        timer.PostAfter(win.m_hWnd, kTick, 0, 0, 3);
        std::this_thread::sleep_for(std::chrono::microseconds(500 + (i % 7) * 300));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DispatchPostedMessages();
    EXPECT_LE(win.m_msgs.size(), 200u);
}

} // namespace
