// The ring between the UI thread and the audio thread: it refuses a push when
// full, keeps order across the wrap, and hands every item across threads.
#include "platform/shared/CommandQueue.h"

#include <gtest/gtest.h>
#include <thread>

TEST(CommandQueueTest, FullRingRefusesAPushUntilOneIsTaken)
{
    CCommandQueue<int, 4> queue;
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(queue.Push(i)) << i;
    EXPECT_FALSE(queue.Push(99));
    int item = -1;
    ASSERT_TRUE(queue.Peek(item));
    EXPECT_EQ(item, 0);
    // Peeking takes nothing, so the ring is still full.
    EXPECT_FALSE(queue.Push(99));
    ASSERT_TRUE(queue.Pop(item));
    EXPECT_EQ(item, 0);
    EXPECT_TRUE(queue.Push(4));
    EXPECT_FALSE(queue.Push(99));
    for (int i = 1; i <= 4; i++) {
        ASSERT_TRUE(queue.Pop(item));
        EXPECT_EQ(item, i);
    }
    EXPECT_FALSE(queue.Pop(item));
    EXPECT_FALSE(queue.Peek(item));
}

TEST(CommandQueueTest, OrderHoldsAcrossManyWraps)
{
    CCommandQueue<int, 8> queue;
    int nNext = 0, nExpected = 0, item = 0;
    for (int round = 0; round < 100; round++) {
        for (int i = 0; i < 5; i++)
            ASSERT_TRUE(queue.Push(nNext++));
        for (int i = 0; i < 5; i++) {
            ASSERT_TRUE(queue.Pop(item));
            ASSERT_EQ(item, nExpected++);
        }
    }
}

// One producer and one consumer on their own threads: every item arrives
// once, in order, with the payload written before it was published.
TEST(CommandQueueTest, TwoThreadsHandOverEveryItemInOrder)
{
    struct Item
    {
        int nSerial;
        int nPayload[3];
    };
    constexpr int kItems = 200000;
    CCommandQueue<Item, 16> queue;
    std::thread producer([&queue] {
        for (int i = 0; i < kItems;) {
            Item item{i, {i * 3, i * 3 + 1, i * 3 + 2}};
            if (queue.Push(item))
                i++;
            else
                std::this_thread::yield();
        }
    });
    int nExpected = 0, nFaults = 0;
    while (nExpected < kItems) {
        Item item;
        if (!queue.Pop(item)) {
            std::this_thread::yield();
            continue;
        }
        if (item.nSerial != nExpected || item.nPayload[0] != item.nSerial * 3 ||
            item.nPayload[2] != item.nSerial * 3 + 2)
            nFaults++;
        nExpected++;
    }
    producer.join();
    EXPECT_EQ(nFaults, 0);
    Item rest;
    EXPECT_FALSE(queue.Pop(rest));
}
