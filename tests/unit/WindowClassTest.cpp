#include "platform/msgwin/WindowClass.h"

#include <gtest/gtest.h>

namespace {

struct Seen
{
    HWND hWnd = nullptr;
    UINT uMsg = 0;
    LONG_PTR lWord = 0;
    int nCalls = 0;
};
Seen g_seen;

LRESULT RecordingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    g_seen.hWnd = hWnd;
    g_seen.uMsg = uMsg;
    g_seen.lWord = GetWindowLongPtr(hWnd, 0);
    g_seen.nCalls++;
    if (uMsg == 0x600) {
        // A procedure that destroys its own window, as the playback window does.
        DestroyWindow(hWnd);
        return 1;
    }
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

WNDCLASS ClassNamed(const char* pszName, int cbExtra)
{
    WNDCLASS wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.cbWndExtra = cbExtra;
    wc.lpszClassName = pszName;
    return wc;
}

TEST(WindowClass, WindowsOfAClassCarryTheirOwnWordsAndReachTheProcedure)
{
    WNDCLASS wc = ClassNamed("testClassWords", 2 * sizeof(LONG_PTR));
    ASSERT_NE(RegisterClass(&wc), 0);
    EXPECT_EQ(RegisterClass(&wc), 0) << "a name is registered once";

    HWND hA = CreateWindow("testClassWords", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    HWND hB = CreateWindow("testClassWords", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hA, nullptr);
    ASSERT_NE(hA, hB);
    EXPECT_EQ(GetWindowLongPtr(hA, 0), 0) << "words start at zero";
    EXPECT_EQ(SetWindowLongPtr(hA, 0, 1234), 0);
    EXPECT_EQ(SetWindowLongPtr(hA, 0, 42), 1234) << "set returns the previous word";
    SetWindowLongPtr(hA, sizeof(LONG_PTR), -7);
    EXPECT_EQ(GetWindowLongPtr(hA, sizeof(LONG_PTR)), -7);
    EXPECT_EQ(GetWindowLongPtr(hB, 0), 0);
    // Outside the extra bytes, and for a window of no class, nothing.
    EXPECT_EQ(SetWindowLongPtr(hA, 2 * sizeof(LONG_PTR), 5), 0);
    EXPECT_EQ(GetWindowLongPtr(hA, -1), 0);
    EXPECT_EQ(GetWindowLongPtr(nullptr, 0), 0);

    g_seen = Seen{};
    ASSERT_TRUE(PostMessage(hA, 0x5FF, 0, 0));
    DispatchPostedMessages();
    EXPECT_EQ(g_seen.hWnd, hA);
    EXPECT_EQ(g_seen.uMsg, 0x5FFu);
    EXPECT_EQ(g_seen.lWord, 42);

    // A window destroyed from its own procedure is gone, messages behind it dropped.
    PostMessage(hA, 0x600, 0, 0);
    PostMessage(hA, 0x601, 0, 0);
    DispatchPostedMessages();
    EXPECT_EQ(g_seen.uMsg, 0x600u);
    EXPECT_FALSE(IsWindow(hA));
    EXPECT_EQ(GetWindowLongPtr(hA, 0), 0);
    EXPECT_TRUE(IsWindow(hB));
    EXPECT_TRUE(DestroyWindow(hB));
    EXPECT_FALSE(DestroyWindow(hB));
}

TEST(WindowClass, BadClassesAreRefused)
{
    WNDCLASS noProc = ClassNamed("testClassNoProc", 0);
    noProc.lpfnWndProc = nullptr;
    WNDCLASS tooBig = ClassNamed("testClassTooBig", MSGWIN_MAX_WND_EXTRA + 1);
    WNDCLASS noName = ClassNamed("", 0);
    for (const WNDCLASS* pwc : {&noProc, &tooBig, &noName})
        EXPECT_EQ(RegisterClass(pwc), 0) << pwc->lpszClassName;
    EXPECT_EQ(RegisterClass(nullptr), 0);
    EXPECT_EQ(CreateWindow("testClassNeverRegistered", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
}

} // namespace
