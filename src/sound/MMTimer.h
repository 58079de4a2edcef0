// Posts a message to a window after a number of milliseconds, timed by
// one-shot multimedia-timer events. The timer thread only re-arms a chained
// wait or posts; the work the message causes runs on the window's thread.
#pragma once

#include "platform/mmtimer/TimeApi.h"
#include "platform/shared/PointerList.h"
#include "platform/wintypes.h"

// One requested post. The timer thread writes uTimerId = 0 as its last
// access; the owner reuses or frees only records with uTimerId 0, or after
// killing the armed event.
struct TimerEvent
{
    HWND hWnd;
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
    UINT uTimerId;   // the armed event; 0 once posted or when arming failed
    UINT uRemaining; // ms still to wait after the armed event fires
    UINT uResolution;
    UINT uMaxPeriod;
};

class CMMTimer
{
public:
    explicit CMMTimer(UINT uMinPeriod);
    ~CMMTimer();

    // Several posts may be pending at once; a delay of 0 or less posts now.
    void PostAfter(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, int nDelay);
    // TRUE withdraws every pending post; FALSE sets finished records aside
    // only. Set-aside records serve the next posts, so a steady chain of
    // posts (a sequencer tick) allocates nothing.
    void CancelEvents(BOOL bAll);

    static void TimerProc(UINT uTimerId, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);

    UINT m_uPeriod;
    TIMECAPS m_caps;
    CPointerList m_events; // pending posts
    CPointerList m_spare;  // finished records, for reuse

private:
    CMMTimer(const CMMTimer&) = delete;
    CMMTimer& operator=(const CMMTimer&) = delete;
};
