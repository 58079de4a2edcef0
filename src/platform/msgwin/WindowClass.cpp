#include "platform/msgwin/WindowClass.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

struct ClassEntry
{
    WNDPROC pfnProc;
    int cbWndExtra;
};

class CClassWindow;

// Classes and the windows made from them; the lock is held only for lookups.
struct ClassState
{
    std::mutex lock;
    std::map<std::string, ClassEntry> classes;
    std::map<HWND, CClassWindow*> windows;
};

ClassState& Classes()
{
    static ClassState* s_pState = new ClassState;
    return *s_pState;
}

class CClassWindow : public CMessageTarget
{
public:
    CClassWindow(WNDPROC pfnProc, int cbExtra) : m_hWnd(nullptr), m_pfnProc(pfnProc), m_cbExtra(cbExtra), m_abExtra() {}

    ~CClassWindow() override
    {
        ClassState& s = Classes();
        std::lock_guard<std::mutex> guard(s.lock);
        s.windows.erase(m_hWnd);
    }

    // The procedure may destroy its window, which deletes this object: no
    // member is touched after the call.
    LRESULT WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        WNDPROC pfnProc = m_pfnProc;
        return pfnProc(m_hWnd, uMsg, wParam, lParam);
    }

    bool InRange(int nIndex) const { return nIndex >= 0 && nIndex + (int)sizeof(LONG_PTR) <= m_cbExtra; }

    HWND m_hWnd;
    WNDPROC m_pfnProc;
    int m_cbExtra;
    BYTE m_abExtra[MSGWIN_MAX_WND_EXTRA];
};

CClassWindow* FindWindowLocked(ClassState& s, HWND hWnd)
{
    auto it = s.windows.find(hWnd);
    return it == s.windows.end() ? nullptr : it->second;
}

} // namespace

ATOM RegisterClass(const WNDCLASS* pClass)
{
    if (!pClass || !pClass->lpfnWndProc || !pClass->lpszClassName || !*pClass->lpszClassName ||
        pClass->cbWndExtra < 0 || pClass->cbWndExtra > MSGWIN_MAX_WND_EXTRA)
        return 0;
    ClassState& s = Classes();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.classes.count(pClass->lpszClassName) || s.classes.size() >= 0x3FFF)
        return 0;
    ATOM atom = (ATOM)(0xC000 + s.classes.size());
    s.classes[pClass->lpszClassName] = ClassEntry{pClass->lpfnWndProc, pClass->cbWndExtra};
    return atom;
}

HWND CreateWindow(LPCSTR pszClassName, LPCSTR, DWORD, int, int, int, int, HWND, HANDLE, HINSTANCE, LPVOID)
{
    ClassState& s = Classes();
    CClassWindow* pWindow;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = pszClassName ? s.classes.find(pszClassName) : s.classes.end();
        if (it == s.classes.end())
            return nullptr;
        pWindow = new CClassWindow(it->second.pfnProc, it->second.cbWndExtra);
    }
    HWND hWnd = CreateOwnedMessageTarget(pWindow);
    if (!hWnd) {
        delete pWindow;
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(s.lock);
    pWindow->m_hWnd = hWnd;
    s.windows[hWnd] = pWindow;
    return hWnd;
}

LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR lValue)
{
    ClassState& s = Classes();
    std::lock_guard<std::mutex> guard(s.lock);
    CClassWindow* pWindow = FindWindowLocked(s, hWnd);
    if (!pWindow || !pWindow->InRange(nIndex))
        return 0;
    LONG_PTR lOld;
    std::memcpy(&lOld, pWindow->m_abExtra + nIndex, sizeof(lOld));
    std::memcpy(pWindow->m_abExtra + nIndex, &lValue, sizeof(lValue));
    return lOld;
}

LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex)
{
    ClassState& s = Classes();
    std::lock_guard<std::mutex> guard(s.lock);
    CClassWindow* pWindow = FindWindowLocked(s, hWnd);
    if (!pWindow || !pWindow->InRange(nIndex))
        return 0;
    LONG_PTR lValue;
    std::memcpy(&lValue, pWindow->m_abExtra + nIndex, sizeof(lValue));
    return lValue;
}

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}
