#include "wave/BlockStream.h"

#include "RiffBytes.h"

#include <gtest/gtest.h>

namespace {

using namespace wavetest;

TEST(BlockStream, SeekClampsToTheBlock)
{
    struct Case
    {
        DWORD dwStart;
        LONG lOffset;
        int nOrigin;
        DWORD dwExpected;
        bool bEOF;
    };
    const Case cases[] = {
        {0, 4, STREAM_SEEK_SET, 4, false},   {0, -5, STREAM_SEEK_SET, 0, false},
        {0, 99, STREAM_SEEK_SET, 10, true},  {6, 3, STREAM_SEEK_CUR, 9, false},
        {6, -9, STREAM_SEEK_CUR, 0, false},  {6, 0, STREAM_SEEK_CUR, 6, false},
        {6, -1, STREAM_SEEK_END, 9, false},  {6, 1, STREAM_SEEK_END, 10, true},
        {6, 0x7FFFFFFF, STREAM_SEEK_CUR, 10, true}, {6, (LONG)0x80000000, STREAM_SEEK_CUR, 0, false},
        {6, 2, 3, 6, false},
    };
    Bytes data = Counting(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dwStart << " by " << c.lOffset << " from " << c.nOrigin);
        CBlockStream stream(new CMemoryBlock(data.data(), 10, FALSE, TRUE), TRUE);
        stream.Seek((LONG)c.dwStart, STREAM_SEEK_SET);
        EXPECT_EQ(stream.Seek(c.lOffset, c.nOrigin), c.dwExpected);
        EXPECT_EQ(stream.m_dwPos, c.dwExpected);
        EXPECT_EQ(stream.IsEOF() != FALSE, c.bEOF);
    }
}

TEST(BlockStream, ReadsUpToTheEnd)
{
    Bytes data = Counting(10);
    CMemoryBlock block(data.data(), 10, FALSE, TRUE);
    CBlockStream stream(&block, FALSE);
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetCaps(), 15u);
    EXPECT_EQ(stream.GetLength(), 10u);
    BYTE buf[16] = {};
    EXPECT_EQ(stream.Read(buf, 0), 0u);
    EXPECT_EQ(stream.Read(buf, 4), 4u);
    EXPECT_EQ(stream.Read(buf + 4, 16), 6u);
    EXPECT_EQ(memcmp(buf, data.data(), 10), 0);
    EXPECT_TRUE(stream.IsEOF());
    EXPECT_EQ(stream.Read(buf, 1), 0u);
    EXPECT_EQ(stream.Write(buf, 1), 0u);
}

TEST(BlockStream, TakesTheDataPointerAnewAtEveryRead)
{
    Bytes first = Counting(8), second(8, 0x55);
    CMemoryBlock block(first.data(), 8, FALSE, TRUE);
    CBlockStream stream(&block, FALSE);
    BYTE buf[8] = {};
    EXPECT_EQ(stream.Read(buf, 4), 4u);
    block.m_pData = nullptr; // unmapped between two uses
    EXPECT_EQ(stream.Read(buf, 4), 0u);
    EXPECT_FALSE(stream.IsEOF());
    block.m_pData = second.data(); // mapped again elsewhere
    EXPECT_EQ(stream.Read(buf + 4, 4), 4u);
    EXPECT_EQ(buf[3], first[3]);
    EXPECT_EQ(buf[4], 0x55);
}

} // namespace
