#include "wave/AcmStream.h"
#include "wave/FormatConverter.h"
#include "wave/WaveFormat.h"

#include "StreamTestSources.h"

#include <gtest/gtest.h>

namespace {

WAVEFORMATEX Pcm(DWORD dwRate, WORD wBits, WORD wChannels)
{
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, dwRate, wBits, wChannels);
    return wfx;
}

// What the stage must deliver: 16-bit stereo folded to mono, frame by frame.
std::vector<BYTE> Mono(const std::vector<BYTE>& stereo)
{
    CPieceStream source(stereo, 0xFFFFFFFF);
    WAVEFORMATEX wfxSrc = Pcm(22050, 16, 2), wfxDst = Pcm(22050, 16, 1);
    CAcmStream stage(&wfxSrc, &wfxDst, &source, FALSE);
    return ReadAll(stage, (DWORD)stereo.size() + 16);
}

TEST(StreamConvert, PieceSizesDoNotChangeTheOutput)
{
    // Two and a half quarter-seconds of source plus half a frame at the end.
    std::vector<BYTE> input = Ramp16(22050 * 5 / 8, 2);
    input.push_back(0x11);
    input.push_back(0x22);
    std::vector<BYTE> whole = Mono(input);
    ASSERT_GE(whole.size(), (input.size() / 4) * 2);

    struct Case
    {
        DWORD cbSourcePiece, cbReadPiece;
    };
    const Case cases[] = {{0xFFFFFFFF, 1}, {0xFFFFFFFF, 7}, {3, 4096}, {1, 333}, {5001, 1}};
    WAVEFORMATEX wfxSrc = Pcm(22050, 16, 2), wfxDst = Pcm(22050, 16, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source pieces " << c.cbSourcePiece << ", reads of " << c.cbReadPiece);
        CAcmStream stage(&wfxSrc, &wfxDst, new CPieceStream(input, c.cbSourcePiece), TRUE);
        ASSERT_TRUE(stage.IsOpen());
        EXPECT_EQ(ReadAll(stage, c.cbReadPiece), whole);
        EXPECT_TRUE(stage.IsEOF());
    }
}

TEST(StreamConvert, CarriedInputIsNotLost)
{
    // Pieces of 3 bytes never hold a whole stereo frame: every refill leaves
    // a partial frame behind for the next one.
    std::vector<BYTE> input = Ramp16(3000, 2);
    WAVEFORMATEX wfxSrc = Pcm(22050, 16, 2), wfxDst = Pcm(22050, 16, 1);
    CAcmStream stage(&wfxSrc, &wfxDst, new CPieceStream(input, 3), TRUE);
    std::vector<BYTE> out = ReadAll(stage, 1000);
    ASSERT_EQ(out.size(), 6000u);
    EXPECT_EQ(out, Mono(input));
}

TEST(StreamConvert, FinalPieceIsConvertedWithoutBlockAlignment)
{
    // 16-bit stereo to 8-bit stereo: the last two bytes are half a frame;
    // only a conversion without the block-align flag consumes them.
    std::vector<BYTE> input = Ramp16(100, 2);
    input.push_back(0x7F);
    input.push_back(0x7F);
    WAVEFORMATEX wfxSrc = Pcm(22050, 16, 2), wfxDst = Pcm(22050, 8, 2);
    CAcmStream stage(&wfxSrc, &wfxDst, new CPieceStream(input, 0xFFFFFFFF), TRUE);
    std::vector<BYTE> out = ReadAll(stage, 64);
    EXPECT_GE(out.size(), 200u);
    EXPECT_EQ(stage.m_header.cbSrcLengthUsed, stage.m_header.cbSrcLength);
    EXPECT_EQ(stage.m_cbCarry, 0u);
}

TEST(StreamConvert, LengthAndSeekArithmetic)
{
    WAVEFORMATEX wfxSrc = Pcm(22050, 16, 2), wfxDst = Pcm(22050, 16, 1);
    for (DWORD cb : {1000u, 1001u}) {
        CAcmStream stage(&wfxSrc, &wfxDst, new CPieceStream(std::vector<BYTE>(cb), 0xFFFFFFFF), TRUE);
        EXPECT_EQ(stage.GetLength(), 500u) << cb;
    }
    struct Case
    {
        LONG lOffset;
        int nOrigin;
        DWORD dwTarget, dwSource;
    };
    // Target positions in mono bytes; the source moves to whole stereo frames.
    const Case cases[] = {
        {100, STREAM_SEEK_SET, 100, 200}, {101, STREAM_SEEK_SET, 100, 200}, {-5, STREAM_SEEK_SET, 0, 0},
        {9999, STREAM_SEEK_SET, 500, 1000}, {-100, STREAM_SEEK_END, 400, 800}, {20, STREAM_SEEK_END, 500, 1000},
        {-1000, STREAM_SEEK_CUR, 0, 0}, {50, STREAM_SEEK_CUR, 350, 700}, {0, STREAM_SEEK_CUR, 300, 600},
        {7, 9, 300, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lOffset << " from " << c.nOrigin);
        CPieceStream* pSource = new CPieceStream(std::vector<BYTE>(1001), 0xFFFFFFFF);
        CAcmStream stage(&wfxSrc, &wfxDst, pSource, TRUE);
        pSource->Seek(600, STREAM_SEEK_SET);
        EXPECT_EQ(stage.Seek(c.lOffset, c.nOrigin), c.dwTarget);
        EXPECT_EQ(pSource->m_dwPos, c.dwSource);
    }
}

TEST(StreamConvert, RewindAfterTheEndIsExact)
{
    std::vector<BYTE> input = Ramp16(7000, 2);
    WAVEFORMATEX wfxSrc = Pcm(22050, 16, 2), wfxDst = Pcm(22050, 16, 1);
    CFormatConverter conv(&wfxSrc, &wfxDst, new CPieceStream(input, 0xFFFFFFFF), TRUE);
    std::vector<BYTE> first = ReadAll(conv, 4096);
    BYTE b;
    EXPECT_EQ(conv.Read(&b, 1), 0u);
    EXPECT_TRUE(conv.IsEOF());
    EXPECT_EQ(conv.Seek(0, STREAM_SEEK_SET), 0u);
    EXPECT_FALSE(conv.IsEOF());
    EXPECT_EQ(ReadAll(conv, 1234), first);
}

TEST(StreamConvert, ZeroByteReadChangesNothing)
{
    std::vector<BYTE> input = Ramp16(100, 2);
    WAVEFORMATEX wfxSrc = Pcm(22050, 16, 2), wfxDst = Pcm(22050, 16, 1);
    CPieceStream* pSource = new CPieceStream(input, 0xFFFFFFFF);
    CAcmStream stage(&wfxSrc, &wfxDst, pSource, TRUE);
    EXPECT_EQ(stage.Read(nullptr, 0), 0u);
    EXPECT_EQ(pSource->m_dwPos, 0u);
    EXPECT_EQ(stage.m_header.cbDstLengthUsed, 0u);
}

TEST(StreamConvert, StalledSourceEndsTheRead)
{
    // A mapped file that is not mapped has bytes left but delivers none.
    std::vector<BYTE> input = Ramp16(100, 2);
    WAVEFORMATEX wfxSrc = Pcm(22050, 16, 2), wfxDst = Pcm(22050, 16, 1);
    CPieceStream* pSource = new CPieceStream(input, 0xFFFFFFFF);
    pSource->m_block.m_pData = nullptr;
    CAcmStream stage(&wfxSrc, &wfxDst, pSource, TRUE);
    BYTE buf[16];
    EXPECT_EQ(stage.Read(buf, sizeof(buf)), 0u);
    EXPECT_FALSE(stage.IsEOF());
}

TEST(StreamConvert, RefusedStageIsClosedAndOwnsItsSource)
{
    bool bDestroyed = false;
    WAVEFORMATEX wfxOdd = {0x4242, 1, 8000, 1000, 1, 1, 0}, wfxDst = Pcm(8000, 16, 1);
    auto* pConv = new CFormatConverter(&wfxOdd, &wfxDst, new CPieceStream(Ramp16(10, 1), 4096, &bDestroyed), TRUE);
    EXPECT_FALSE(pConv->IsOpen());
    EXPECT_TRUE(pConv->m_bOwnsLast);
    EXPECT_EQ(pConv->GetStageCount(), 1);
    BYTE buf[8];
    EXPECT_EQ(pConv->Read(buf, sizeof(buf)), 0u);
    EXPECT_TRUE(pConv->IsEOF());
    EXPECT_EQ(pConv->GetLength(), 0u);
    delete pConv;
    EXPECT_TRUE(bDestroyed);

    // A lent source survives the converter and its closed stage.
    bDestroyed = false;
    CPieceStream lent(Ramp16(10, 1), 4096, &bDestroyed);
    delete new CFormatConverter(&wfxOdd, &wfxDst, &lent, FALSE);
    EXPECT_FALSE(bDestroyed);
}

TEST(StreamConvert, PassThroughAddsNothing)
{
    bool bDestroyed = false;
    WAVEFORMATEX wfxA = Pcm(22050, 16, 2), wfxB = wfxA;
    wfxB.nBlockAlign = 3;
    wfxB.nAvgBytesPerSec = 5;
    CPieceStream* pSource = new CPieceStream(Ramp16(10, 2), 4096, &bDestroyed);
    auto* pConv = new CFormatConverter(&wfxA, &wfxB, pSource, TRUE);
    EXPECT_TRUE(pConv->IsOpen());
    EXPECT_EQ(pConv->GetStageCount(), 0);
    EXPECT_EQ(pConv->m_pLast, pSource);
    EXPECT_EQ(pConv->GetLength(), 40u);
    EXPECT_EQ(ReadAll(*pConv, 3), Ramp16(10, 2));
    delete pConv;
    EXPECT_TRUE(bDestroyed);
}

} // namespace

namespace {

TEST(StreamConvert, DamagedByteRateDoesNotSizeTheBuffers)
{
    // The byte rate comes from the file; a wild one must not ask for a gigabyte.
    std::vector<BYTE> input = Ramp16(5000, 2);
    WAVEFORMATEX wfxSrc = Pcm(22050, 16, 2), wfxDst = Pcm(22050, 16, 1);
    wfxSrc.nAvgBytesPerSec = 0xFFFFFFFF;
    CAcmStream stage(&wfxSrc, &wfxDst, new CPieceStream(input, 0xFFFFFFFF), TRUE);
    ASSERT_TRUE(stage.IsOpen());
    EXPECT_LE(stage.m_cbSrcBuffer, 2000000u);
    EXPECT_EQ(ReadAll(stage, 4096), Mono(input));
}

} // namespace
