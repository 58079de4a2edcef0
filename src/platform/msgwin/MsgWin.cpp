#include "platform/msgwin/MsgWin.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace {

// A SendMessage from another thread waits on this until the UI thread has run it.
struct CrossSend
{
    LRESULT lResult = 0;
    bool bDone = false;
};

struct QueuedMessage
{
    HWND hWnd;
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
    CrossSend* pSend;
};

struct TargetEntry
{
    CMessageTarget* pTarget;
    std::thread::id owner;
    bool bOwned; // DestroyWindow deletes the target
};

// One lock for the handle table and the queue; it is held only for lookups
// and a few stores, never while a handler runs.
struct MessageState
{
    std::mutex lock;
    std::condition_variable sendDone;
    std::unordered_map<uintptr_t, TargetEntry> targets;
    uintptr_t nextHandle = 0x10000;
    QueuedMessage ring[MSGWIN_QUEUE_CAPACITY];
    size_t head = 0;
    size_t count = 0;
    std::atomic<size_t> pending{0};
    std::atomic<MSGWIN_WAKEPROC> pfnWake{nullptr};
    std::atomic<void*> pWakeContext{nullptr};
};

// Never destroyed: the timer thread may still post while the program exits.
MessageState& State()
{
    static MessageState* s_pState = new MessageState;
    return *s_pState;
}

uintptr_t KeyOf(HWND hWnd)
{
    return (uintptr_t)hWnd;
}

// Caller holds the lock. Returns whether the queue was empty before.
bool PushLocked(MessageState& s, const QueuedMessage& m, bool* pbWasEmpty)
{
    if (s.count == MSGWIN_QUEUE_CAPACITY)
        return false;
    *pbWasEmpty = s.count == 0;
    s.ring[(s.head + s.count) % MSGWIN_QUEUE_CAPACITY] = m;
    s.count++;
    s.pending.store(s.count, std::memory_order_release);
    return true;
}

void Wake(MessageState& s)
{
    if (MSGWIN_WAKEPROC pfn = s.pfnWake.load(std::memory_order_acquire))
        pfn(s.pWakeContext.load(std::memory_order_acquire));
}

CMessageTarget* FindLocked(MessageState& s, HWND hWnd, std::thread::id* pOwner)
{
    auto it = s.targets.find(KeyOf(hWnd));
    if (it == s.targets.end())
        return nullptr;
    if (pOwner)
        *pOwner = it->second.owner;
    return it->second.pTarget;
}

} // namespace

namespace {

HWND AddTarget(CMessageTarget* pTarget, bool bOwned)
{
    if (!pTarget)
        return nullptr;
    MessageState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    uintptr_t key = s.nextHandle++;
    if (key == KeyOf(HWND_BROADCAST))
        key = s.nextHandle++;
    s.targets[key] = TargetEntry{pTarget, std::this_thread::get_id(), bOwned};
    return (HWND)key;
}

} // namespace

HWND CreateMessageTarget(CMessageTarget* pTarget)
{
    return AddTarget(pTarget, false);
}

HWND CreateOwnedMessageTarget(CMessageTarget* pTarget)
{
    return AddTarget(pTarget, true);
}

BOOL DestroyWindow(HWND hWnd)
{
    MessageState& s = State();
    CMessageTarget* pOwned = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.targets.find(KeyOf(hWnd));
        if (it == s.targets.end())
            return FALSE;
        if (it->second.bOwned)
            pOwned = it->second.pTarget;
        s.targets.erase(it);
    }
    delete pOwned;
    return TRUE;
}

BOOL IsWindow(HWND hWnd)
{
    MessageState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return FindLocked(s, hWnd, nullptr) ? TRUE : FALSE;
}

BOOL PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    MessageState& s = State();
    bool bWasEmpty = false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!FindLocked(s, hWnd, nullptr))
            return FALSE;
        if (!PushLocked(s, QueuedMessage{hWnd, uMsg, wParam, lParam, nullptr}, &bWasEmpty))
            return FALSE;
    }
    if (bWasEmpty)
        Wake(s);
    return TRUE;
}

LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    MessageState& s = State();
    CrossSend send;
    bool bWasEmpty = false;
    {
        std::unique_lock<std::mutex> guard(s.lock);
        std::thread::id owner;
        CMessageTarget* pTarget = FindLocked(s, hWnd, &owner);
        if (!pTarget)
            return 0;
        if (owner == std::this_thread::get_id()) {
            guard.unlock();
            return pTarget->WindowProc(uMsg, wParam, lParam);
        }
        if (!PushLocked(s, QueuedMessage{hWnd, uMsg, wParam, lParam, &send}, &bWasEmpty))
            return 0;
    }
    if (bWasEmpty)
        Wake(s);
    std::unique_lock<std::mutex> guard(s.lock);
    s.sendDone.wait(guard, [&send] { return send.bDone; });
    return send.lResult;
}

UINT RegisterWindowMessage(LPCSTR pszName)
{
    static std::mutex s_lock;
    static std::map<std::string, UINT> s_names;
    if (!pszName || !*pszName)
        return 0;
    std::lock_guard<std::mutex> guard(s_lock);
    auto it = s_names.find(pszName);
    if (it != s_names.end())
        return it->second;
    if (s_names.size() >= 0x4000)
        return 0;
    UINT uMsg = 0xC000 + (UINT)s_names.size();
    s_names.emplace(pszName, uMsg);
    return uMsg;
}

int DispatchPostedMessages()
{
    MessageState& s = State();
    size_t nWaiting;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        nWaiting = s.count;
    }
    int nDispatched = 0;
    for (size_t i = 0; i < nWaiting; i++) {
        QueuedMessage m;
        CMessageTarget* pTarget;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            if (s.count == 0)
                break;
            m = s.ring[s.head];
            s.head = (s.head + 1) % MSGWIN_QUEUE_CAPACITY;
            s.count--;
            s.pending.store(s.count, std::memory_order_release);
            pTarget = FindLocked(s, m.hWnd, nullptr);
        }
        LRESULT lResult = 0;
        if (pTarget) {
            lResult = pTarget->WindowProc(m.uMsg, m.wParam, m.lParam);
            nDispatched++;
        }
        if (m.pSend) {
            std::lock_guard<std::mutex> guard(s.lock);
            m.pSend->lResult = lResult;
            m.pSend->bDone = true;
            s.sendDone.notify_all();
        }
    }
    return nDispatched;
}

BOOL HasPostedMessages()
{
    return State().pending.load(std::memory_order_acquire) != 0 ? TRUE : FALSE;
}

void SetMessageWakeHook(MSGWIN_WAKEPROC pfnWake, void* pContext)
{
    MessageState& s = State();
    s.pWakeContext.store(pContext, std::memory_order_release);
    s.pfnWake.store(pfnWake, std::memory_order_release);
}
