// The multimedia timer: device capabilities, resolution requests and one-shot
// events that call back on the timer's own thread after a delay. Deadlines are
// absolute on CLOCK_MONOTONIC, taken when the event is armed.
#pragma once

#include "platform/wintypes.h"

typedef UINT MMRESULT;
typedef uintptr_t DWORD_PTR;

#define TIMERR_NOERROR 0
#define TIMERR_NOCANDO 97
#define MMSYSERR_INVALPARAM 11

#define TIME_ONESHOT 0x0000
#define TIME_CALLBACK_FUNCTION 0x0000

struct TIMECAPS
{
    UINT wPeriodMin; // ms
    UINT wPeriodMax; // ms
};
static_assert(sizeof(TIMECAPS) == 8, "TIMECAPS is two 32-bit words");

// The callback of an event runs on the timer thread, one callback at a time.
// Its rules:
// - Return quickly: every other event waits while it runs.
// - Allocate nothing, take no lock that another thread may hold for long, do
//   no I/O. PostMessage, timeSetEvent and timeKillEvent are allowed.
// - The event is finished when the callback returns; its id means nothing
//   afterwards. Killing the running event from its own callback does not wait.
typedef void (*LPTIMECALLBACK)(UINT uTimerId, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);

// Fills *ptc (cbtc must be 8). Tests may inject other values.
MMRESULT timeGetDevCaps(TIMECAPS* ptc, UINT cbtc);

// Requests are counted per period; each begin needs its own end.
// TIMERR_NOCANDO for a period outside the caps or an end without its begin.
MMRESULT timeBeginPeriod(UINT uPeriod);
MMRESULT timeEndPeriod(UINT uPeriod);

// Arms a one-shot event (fuEvent TIME_ONESHOT | TIME_CALLBACK_FUNCTION) that
// calls lpTimeProc after uDelay ms. Returns its id, never 0, or 0 when uDelay
// is 0 or above wPeriodMax, the callback is NULL, or all events are in use.
// A delay below wPeriodMin is kept as given, so the last piece of a chained
// wait is never lost.
UINT timeSetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser, UINT fuEvent);
// Withdraws a pending event. If its callback is running on the timer thread,
// waits until it has returned. MMSYSERR_INVALPARAM for an unknown id.
MMRESULT timeKillEvent(UINT uTimerId);

// Milliseconds on the monotonic clock.
DWORD timeGetTime();

// Events that can be pending at once.
#define MMTIMER_MAX_EVENTS 64

// For tests: capabilities to report instead of the real ones (NULL restores),
// the number of unmatched begins for a period, and an observer that sees every
// event armed (on the arming thread) with its delay and resolution.
void SetTimerDevCapsOverride(const TIMECAPS* ptc);
UINT GetTimerPeriodRequests(UINT uPeriod);
typedef void (*MMTIMER_ARMPROC)(UINT uDelay, UINT uResolution, void* pContext);
void SetTimerArmObserver(MMTIMER_ARMPROC pfnObserver, void* pContext);
