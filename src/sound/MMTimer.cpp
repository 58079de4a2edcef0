#include "sound/MMTimer.h"

#include "platform/kernel/Kernel.h"
#include "platform/msgwin/MsgWin.h"

#include <atomic>
#include <new>

namespace {

// Armed but timeSetEvent has not returned yet: the event may already have
// fired and written its own id, which must not be overwritten.
const UINT kArming = 0xFFFFFFFFu;

UINT LoadId(TimerEvent* pEvent)
{
    return std::atomic_ref<UINT>(pEvent->uTimerId).load(std::memory_order_acquire);
}

void StoreId(TimerEvent* pEvent, UINT uId)
{
    std::atomic_ref<UINT>(pEvent->uTimerId).store(uId, std::memory_order_release);
}

// Makes sure no callback runs or will run for the record. A callback that is
// running while we kill it may arm the next wait of a chain, so look again.
void KillRecord(TimerEvent* pEvent)
{
    for (;;) {
        UINT uId = LoadId(pEvent);
        if (uId == 0)
            return;
        timeKillEvent(uId);
        if (LoadId(pEvent) == uId)
            return;
    }
}

} // namespace

CMMTimer::CMMTimer(UINT uMinPeriod) : m_uPeriod(0), m_caps(TIMECAPS{1, 1000000})
{
    timeGetDevCaps(&m_caps, sizeof(m_caps));
    m_uPeriod = m_caps.wPeriodMin > uMinPeriod ? m_caps.wPeriodMin : uMinPeriod;
    timeBeginPeriod(m_uPeriod);
}

CMMTimer::~CMMTimer()
{
    CancelEvents(TRUE);
    while (TimerEvent* pEvent = (TimerEvent*)m_spare.RemoveHead())
        delete pEvent;
    timeEndPeriod(m_uPeriod);
}

void CMMTimer::PostAfter(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, int nDelay)
{
    CancelEvents(FALSE);
    if (nDelay <= 0) {
        PostMessage(hWnd, uMsg, wParam, lParam);
        return;
    }
    auto* pEvent = (TimerEvent*)m_spare.RemoveHead();
    if (!pEvent)
        pEvent = new (std::nothrow) TimerEvent;
    if (!pEvent)
        return;
    pEvent->hWnd = hWnd;
    pEvent->uMsg = uMsg;
    pEvent->wParam = wParam;
    pEvent->lParam = lParam;
    pEvent->uResolution = m_uPeriod;
    pEvent->uMaxPeriod = m_caps.wPeriodMax;
    UINT uWait;
    if ((UINT)nDelay > m_caps.wPeriodMax) {
        pEvent->uRemaining = (UINT)nDelay - m_caps.wPeriodMax;
        uWait = m_caps.wPeriodMax;
    } else {
        pEvent->uRemaining = 0;
        uWait = (UINT)nDelay < m_uPeriod ? m_uPeriod : (UINT)nDelay;
    }
    pEvent->uTimerId = kArming;
    UINT uId = timeSetEvent(uWait, m_uPeriod, TimerProc, (DWORD_PTR)pEvent, TIME_ONESHOT | TIME_CALLBACK_FUNCTION);
    UINT uExpected = kArming;
    std::atomic_ref<UINT>(pEvent->uTimerId).compare_exchange_strong(uExpected, uId, std::memory_order_acq_rel);
    m_events.AddTail(pEvent);
}

void CMMTimer::CancelEvents(BOOL bAll)
{
    CPointerNode* pNode = m_events.GetHeadNode();
    while (pNode) {
        CPointerNode* pNext = pNode->pNext;
        auto* pEvent = (TimerEvent*)pNode->pData;
        if (bAll)
            KillRecord(pEvent);
        if (bAll || LoadId(pEvent) == 0) {
            m_events.RemoveAt(pNode);
            m_spare.AddTail(pEvent);
        }
        pNode = pNext;
    }
}

void CMMTimer::TimerProc(UINT, UINT, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR)
{
    auto* pEvent = (TimerEvent*)dwUser;
    if (pEvent->uRemaining > 0) {
        UINT uWait;
        if (pEvent->uRemaining > pEvent->uMaxPeriod) {
            pEvent->uRemaining -= pEvent->uMaxPeriod;
            uWait = pEvent->uMaxPeriod;
        } else {
            uWait = pEvent->uRemaining;
            pEvent->uRemaining = 0;
        }
        StoreId(pEvent, timeSetEvent(uWait, pEvent->uResolution, TimerProc, dwUser,
                                     TIME_ONESHOT | TIME_CALLBACK_FUNCTION));
        return;
    }
    PostMessage(pEvent->hWnd, pEvent->uMsg, pEvent->wParam, pEvent->lParam);
    StoreId(pEvent, 0);
}
