// Window classes for message targets: a class names a window procedure and
// how many extra bytes each of its windows carries (the window words).
#pragma once

#include "platform/msgwin/MsgWin.h"

typedef WORD ATOM;
typedef intptr_t LONG_PTR;
typedef LRESULT (*WNDPROC)(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Extra bytes a class may ask for per window.
#define MSGWIN_MAX_WND_EXTRA 64

struct WNDCLASS
{
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HANDLE hIcon;
    HANDLE hCursor;
    HANDLE hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

// 0 when the name is missing or already registered, the procedure is NULL,
// or the extra bytes are out of range.
ATOM RegisterClass(const WNDCLASS* pClass);

// A hidden window of a registered class, its extra bytes zero; NULL for an
// unknown class. Only the class and the instance matter here; the window
// belongs to the calling thread and DestroyWindow frees it.
HWND CreateWindow(LPCSTR pszClassName, LPCSTR pszWindowName, DWORD dwStyle, int x, int y, int nWidth, int nHeight,
                  HWND hWndParent, HANDLE hMenu, HINSTANCE hInstance, LPVOID pParam);

// The pointer-sized word at byte nIndex of the window's extra bytes. Set
// returns the previous value; both give 0 for a window of no class or an
// index outside its extra bytes.
LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR lValue);
LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex);

// What a procedure does with a message it does not handle: nothing.
LRESULT DefWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
