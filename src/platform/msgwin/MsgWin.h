// Message targets: objects on the UI thread that receive window messages by
// handle. PostMessage may be called from any thread; the message waits in one
// queue until the UI thread drains it. A handle is never reused, so a message
// for a target that has been destroyed is dropped instead of reaching another.
#pragma once

#include "platform/wintypes.h"

#define HWND_BROADCAST ((HWND)(intptr_t)0xFFFF)

// Posted messages that can wait at once; PostMessage fails beyond that.
#define MSGWIN_QUEUE_CAPACITY 4096

class CMessageTarget
{
public:
    virtual ~CMessageTarget() = default;
    virtual LRESULT WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;
};

// Makes a handle for pTarget, which lives on the calling (UI) thread.
HWND CreateMessageTarget(CMessageTarget* pTarget);
// The same, but DestroyWindow deletes the target. A target may destroy itself
// from its own WindowProc as long as it touches none of its members after.
HWND CreateOwnedMessageTarget(CMessageTarget* pTarget);
// The target gets no further messages; those still queued for it are dropped.
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);

// Any thread. Allocates nothing and holds a lock only for a few stores, so the
// timer and audio callbacks may call it. FALSE when the target does not exist
// or the queue is full.
BOOL PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// On the target's own thread the handler runs at once. From another thread
// the call waits until the UI thread has dispatched it; 0 for no target.
LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// A number in 0xC000..0xFFFF, the same for the same name during the run.
UINT RegisterWindowMessage(LPCSTR pszName);

// Runs the messages that are waiting now (not those their handlers post) and
// returns how many reached a target. UI thread only; tests call it directly.
int DispatchPostedMessages();
BOOL HasPostedMessages();

// Called after a message is queued, on the posting thread, when the queue was
// empty: the event loop installs one to wake itself. It must be cheap and
// thread-safe; NULL removes it.
typedef void (*MSGWIN_WAKEPROC)(void* pContext);
void SetMessageWakeHook(MSGWIN_WAKEPROC pfnWake, void* pContext);
