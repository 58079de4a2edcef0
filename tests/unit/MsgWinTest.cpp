#include "platform/msgwin/MsgWin.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

struct Received
{
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
};

class CRecordingTarget : public CMessageTarget
{
public:
    LRESULT WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        m_got.push_back(Received{uMsg, wParam, lParam});
        if (m_onMessage)
            m_onMessage(uMsg);
        return (LRESULT)(wParam * 10);
    }
    std::vector<Received> m_got;
    std::function<void(UINT)> m_onMessage;
};

class MsgWin : public ::testing::Test
{
protected:
    void SetUp() override { DispatchPostedMessages(); }
    void TearDown() override
    {
        SetMessageWakeHook(nullptr, nullptr);
        DispatchPostedMessages();
    }
};

TEST_F(MsgWin, PostedMessagesArriveInOrderWithTheirParameters)
{
    CRecordingTarget a, b;
    HWND hA = CreateMessageTarget(&a), hB = CreateMessageTarget(&b);
    ASSERT_NE(hA, nullptr);
    ASSERT_NE(hA, hB);
    EXPECT_TRUE(PostMessage(hA, 0x500, 1, -1));
    EXPECT_TRUE(PostMessage(hB, 0x501, 2, 0));
    EXPECT_TRUE(PostMessage(hA, 0x502, 3, 7));
    EXPECT_TRUE(HasPostedMessages());
    EXPECT_TRUE(a.m_got.empty()); // nothing runs before the queue is drained
    EXPECT_EQ(DispatchPostedMessages(), 3);
    EXPECT_FALSE(HasPostedMessages());
    ASSERT_EQ(a.m_got.size(), 2u);
    EXPECT_EQ(a.m_got[0].uMsg, 0x500u);
    EXPECT_EQ(a.m_got[0].lParam, -1);
    EXPECT_EQ(a.m_got[1].wParam, 3u);
    ASSERT_EQ(b.m_got.size(), 1u);
    EXPECT_EQ(b.m_got[0].uMsg, 0x501u);
    DestroyWindow(hA);
    DestroyWindow(hB);
}

TEST_F(MsgWin, DestroyedTargetGetsNothingAndItsHandleIsNeverReused)
{
    CRecordingTarget a, b;
    HWND hA = CreateMessageTarget(&a);
    EXPECT_TRUE(PostMessage(hA, 0x500, 1, 0)); // queued before the destroy
    EXPECT_TRUE(DestroyWindow(hA));
    EXPECT_FALSE(IsWindow(hA));
    EXPECT_FALSE(PostMessage(hA, 0x500, 2, 0));
    EXPECT_EQ(SendMessage(hA, 0x500, 3, 0), 0);
    EXPECT_FALSE(DestroyWindow(hA));
    HWND hB = CreateMessageTarget(&b);
    EXPECT_NE(hB, hA);
    EXPECT_EQ(DispatchPostedMessages(), 0);
    EXPECT_TRUE(a.m_got.empty());
    EXPECT_TRUE(b.m_got.empty());
    EXPECT_FALSE(PostMessage(nullptr, 0x500, 0, 0));
    DestroyWindow(hB);
}

TEST_F(MsgWin, PostsFromManyThreadsAllArriveAndWakeTheLoop)
{
    CRecordingTarget a;
    HWND hA = CreateMessageTarget(&a);
    std::atomic<int> nWakes{0};
    SetMessageWakeHook([](void* p) { ((std::atomic<int>*)p)->fetch_add(1); }, &nWakes);
    const int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([hA, t] {
            for (int i = 0; i < kEach; i++)
                while (!PostMessage(hA, 0x500, (WPARAM)(t * kEach + i), 0))
                    std::this_thread::yield();
        });
    int nGot = 0;
    while (nGot < kThreads * kEach)
        nGot += DispatchPostedMessages();
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(nGot, kThreads * kEach);
    EXPECT_GE(nWakes.load(), 1);
    // Each thread's own messages keep their order.
    std::vector<int> last(kThreads, -1);
    for (const Received& r : a.m_got) {
        int t = (int)r.wParam / kEach, i = (int)r.wParam % kEach;
        EXPECT_GT(i, last[t]);
        last[t] = i;
    }
    DestroyWindow(hA);
}

TEST_F(MsgWin, WakesOnlyWhenTheQueueWasEmpty)
{
    CRecordingTarget a;
    HWND hA = CreateMessageTarget(&a);
    int nWakes = 0;
    SetMessageWakeHook([](void* p) { ++*(int*)p; }, &nWakes);
    PostMessage(hA, 0x500, 0, 0);
    PostMessage(hA, 0x500, 0, 0);
    EXPECT_EQ(nWakes, 1);
    DispatchPostedMessages();
    PostMessage(hA, 0x500, 0, 0);
    EXPECT_EQ(nWakes, 2);
    DestroyWindow(hA);
}

TEST_F(MsgWin, FullQueueRefusesInsteadOfGrowing)
{
    CRecordingTarget a;
    HWND hA = CreateMessageTarget(&a);
    for (int i = 0; i < MSGWIN_QUEUE_CAPACITY; i++)
        ASSERT_TRUE(PostMessage(hA, 0x500, i, 0));
    EXPECT_FALSE(PostMessage(hA, 0x500, 0, 0));
    EXPECT_EQ(DispatchPostedMessages(), MSGWIN_QUEUE_CAPACITY);
    EXPECT_TRUE(PostMessage(hA, 0x500, 0, 0));
    DestroyWindow(hA);
}

TEST_F(MsgWin, MessagesPostedByAHandlerWaitForTheNextDrain)
{
    CRecordingTarget a;
    HWND hA = CreateMessageTarget(&a);
    a.m_onMessage = [hA](UINT) { PostMessage(hA, 0x500, 0, 0); };
    PostMessage(hA, 0x500, 0, 0);
    EXPECT_EQ(DispatchPostedMessages(), 1); // a self-posting target cannot starve the loop
    EXPECT_EQ(DispatchPostedMessages(), 1);
    a.m_onMessage = nullptr;
    DispatchPostedMessages();
    DestroyWindow(hA);
}

TEST_F(MsgWin, SendRunsAtOnceOnTheOwnThreadAndWaitsFromAnother)
{
    CRecordingTarget a;
    HWND hA = CreateMessageTarget(&a);
    EXPECT_EQ(SendMessage(hA, 0x600, 4, 0), 40);
    ASSERT_EQ(a.m_got.size(), 1u);

    std::atomic<LRESULT> lResult{-1};
    std::thread sender([&] { lResult = SendMessage(hA, 0x601, 5, 0); });
    while (!HasPostedMessages())
        std::this_thread::yield();
    EXPECT_EQ(lResult.load(), -1); // still waiting for the UI thread
    EXPECT_EQ(DispatchPostedMessages(), 1);
    sender.join();
    EXPECT_EQ(lResult.load(), 50);

    // A send whose target goes away before it runs returns 0, not never.
    std::thread late([&] { lResult = SendMessage(hA, 0x602, 6, 0); });
    while (!HasPostedMessages())
        std::this_thread::yield();
    DestroyWindow(hA);
    DispatchPostedMessages();
    late.join();
    EXPECT_EQ(lResult.load(), 0);
}

TEST(RegisteredMessage, SameNameSameNumberInTheRegisteredRange)
{
    UINT a = RegisterWindowMessage("TAKTWERK_TEST_A");
    UINT b = RegisterWindowMessage("TAKTWERK_TEST_B");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterWindowMessage("TAKTWERK_TEST_A"), a);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

} // namespace
