#include "platform/kernel/Kernel.h"
#include "wave/BlockStream.h"
#include "wave/RiffStream.h"
#include "wave/Wave.h"
#include "wave/WaveFormat.h"

#include "RiffBytes.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace wavetest;

typedef std::map<std::string, std::string> InfoTexts;

struct ImageCase
{
    const char* pszWhat;
    Bytes image;
    bool bLoads;
    DWORD dwDataOffset;
    DWORD cbData;
    int nFormatCode;
    InfoTexts info;
};

Bytes Data(size_t n)
{
    return Chunk("data", Counting(n));
}

std::vector<ImageCase> ImageCases()
{
    Bytes fmt = FmtPcm(2, 22050, 16);
    return {
        {"canonical 44-byte header", Riff("WAVE", Cat({fmt, Data(8)})), true, 44, 8, 4, {}},
        {"data before fmt", Riff("WAVE", Cat({Data(6), fmt})), true, 20, 6, 4, {}},
        {"odd private chunk and its pad byte", Riff("WAVE", Cat({fmt, Chunk("priv", Counting(3)), Data(4)})), true,
         56, 4, 4, {}},
        {"18-byte fmt of 8-bit mono", Riff("WAVE", Cat({FmtPcm(1, 11025, 8, true), Data(3)})), true, 46, 3, 1, {}},
        {"other LIST before LIST INFO",
         Riff("WAVE", Cat({fmt, Data(2), List("adtl", Chunk("labl", Counting(6))),
                           List("INFO", Chunk("INAM", Text(std::string("Snare\0", 6))))})),
         true, 44, 2, 4, {{"INAM", "Snare"}}},
        {"INFO item without NUL", Riff("WAVE", Cat({fmt, Data(2), List("INFO", Chunk("IENG", Text("Ann")))})), true,
         44, 2, 4, {{"IENG", "Ann"}}},
        {"INFO item of only NUL", Riff("WAVE", Cat({fmt, Data(2), List("INFO", Chunk("INAM", Bytes{0}))})), true,
         44, 2, 4, {}},
        {"unknown and lower-case ids ignored",
         Riff("WAVE", Cat({fmt, Data(2), List("INFO", Cat({Chunk("IXYZ", Text("x")), Chunk("inam", Text("y"))}))})),
         true, 44, 2, 4, {}},
        {"duplicate ids: the first counts",
         Riff("WAVE", Cat({fmt, Data(2), List("INFO", Cat({Chunk("ICMT", Text("one")), Chunk("ICMT", Text("two")),
                                                            Chunk("ISFT", Text("sox"))}))})),
         true, 44, 2, 4, {{"ICMT", "one"}, {"ISFT", "sox"}}},
        {"INFO item claiming more than the image",
         Riff("WAVE", Cat({fmt, Data(2), Text("LIST"), Bytes{20, 0, 0, 0}, Text("INFO"),
                           ChunkClaiming("ICOP", 1000, Text("(c) me"))})),
         true, 44, 2, 4, {{"ICOP", "(c) me"}}},
        {"data past the end", Riff("WAVE", Cat({fmt, ChunkClaiming("data", 9, Counting(8))})), false, 0, 0, 0, {}},
        {"zero-length chunk ending the image", Riff("WAVE", Cat({fmt, Chunk("data", {})})), false, 0, 0, 0, {}},
        {"wrong form type", Riff("WAVX", Cat({fmt, Data(2)})), false, 0, 0, 0, {}},
        {"not RIFF", Cat({Text("RIFX"), Bytes{12, 0, 0, 0}, Text("WAVE"), fmt}), false, 0, 0, 0, {}},
        {"no fmt", Riff("WAVE", Data(4)), false, 0, 0, 0, {}},
        {"no data", Riff("WAVE", fmt), false, 0, 0, 0, {}},
        {"size of a skipped chunk wraps around",
         Riff("WAVE", Cat({fmt, ChunkClaiming("junk", 0xFFFFFFF8, Counting(2)), Data(2)})), false, 0, 0, 0, {}},
        {"truncated header", Text("RIFF"), false, 0, 0, 0, {}},
        {"empty image", Bytes{}, false, 0, 0, 0, {}},
    };
}

TEST(WaveLoad, ReadsRiffImages)
{
    for (const ImageCase& c : ImageCases()) {
        SCOPED_TRACE(c.pszWhat);
        CWave wave(1, "probe");
        BOOL bOk = wave.LoadFromMemory(c.image.data(), (DWORD)c.image.size());
        ASSERT_EQ(bOk != FALSE, c.bLoads);
        if (!c.bLoads) {
            EXPECT_EQ(wave.m_nState, WAVE_EMPTY);
            EXPECT_EQ(wave.m_pFormat, nullptr);
            EXPECT_EQ(wave.m_pData, nullptr);
            EXPECT_EQ(wave.m_cbData, 0u);
            continue;
        }
        EXPECT_EQ(wave.m_nState, WAVE_LOADED);
        EXPECT_EQ(wave.m_pData, c.image.data() + c.dwDataOffset);
        EXPECT_EQ(wave.m_cbData, c.cbData);
        EXPECT_EQ(wave.m_nFormatCode, c.nFormatCode);
        EXPECT_EQ(wave.m_pFormat->cbSize, 0);
        for (int i = 0; i < WAVE_INFO_COUNT; i++) {
            auto it = c.info.find(g_apszInfoIds[i]);
            const char* pszText = wave.m_apInfo[i] ? wave.m_apInfo[i]->c_str() : nullptr;
            if (it == c.info.end())
                EXPECT_EQ(pszText, nullptr) << g_apszInfoIds[i];
            else
                EXPECT_STREQ(pszText, it->second.c_str()) << g_apszInfoIds[i];
        }
        EXPECT_STREQ(wave.m_strName, "probe");
    }
}

TEST(WaveLoad, FormatChunkIsCopiedOnlyAsFarAsTheImageHolds)
{
    // A non-PCM format at the very end claims 40 bytes and 22 extra bytes;
    // the copy holds what is there and zeros for the rest of its record.
    Bytes fmt = {0x11, 0, 1, 0, 0x40, 0x1F, 0, 0, 0xD7, 0x0F, 0, 0, 0, 1, 4, 0, 22, 0, 0xF9};
    Bytes image = Riff("WAVE", Cat({Chunk("data", Counting(4)), ChunkClaiming("fmt ", 40, fmt)}));
    CWave wave(1, nullptr);
    ASSERT_TRUE(wave.LoadFromMemory(image.data(), (DWORD)image.size()));
    ASSERT_EQ(GetWaveFormatSize(wave.m_pFormat), 40u);
    const BYTE* pExtra = reinterpret_cast<const BYTE*>(wave.m_pFormat) + 18;
    EXPECT_EQ(pExtra[0], 0xF9);
    for (int i = 1; i < 22; i++)
        EXPECT_EQ(pExtra[i], 0) << i;
    EXPECT_EQ(wave.m_nFormatCode, 0);
    EXPECT_STREQ(wave.m_strName, "");
}

TEST(WaveLoad, SecondLoadReplacesSoundTextsAndAdoptedBlock)
{
    Bytes first = Riff("WAVE", Cat({FmtPcm(1, 8000, 8), Data(4), List("INFO", Chunk("INAM", Text("One")))}));
    Bytes second = Riff("WAVE", Cat({FmtPcm(2, 8000, 16), Data(8)}));
    CWave wave(1, nullptr);
    ASSERT_TRUE(wave.LoadFromBlock(new CMemoryBlock(first.data(), (DWORD)first.size(), FALSE, TRUE), TRUE));
    ASSERT_NE(wave.m_apInfo[FindInfoId("INAM")], nullptr);
    CMemoryBlock block(second.data(), (DWORD)second.size(), FALSE, TRUE);
    ASSERT_TRUE(wave.LoadFromBlock(&block, FALSE));
    EXPECT_EQ(wave.m_pBlock, nullptr);
    EXPECT_EQ(wave.m_apInfo[FindInfoId("INAM")], nullptr);
    EXPECT_EQ(wave.m_nFormatCode, 4);
    EXPECT_EQ(wave.m_pData, second.data() + 44);
}

TEST(WaveLoad, BlockWithoutDataLeavesTheWaveAlone)
{
    Bytes image = Riff("WAVE", Cat({FmtPcm(1, 8000, 8), Data(4)}));
    CWave wave(1, nullptr);
    ASSERT_TRUE(wave.LoadFromMemory(image.data(), (DWORD)image.size()));
    CMemoryBlock empty(nullptr, 0, FALSE, TRUE);
    EXPECT_FALSE(wave.LoadFromBlock(&empty, TRUE));
    EXPECT_FALSE(wave.AttachBlock(wave.m_pFormat, &empty, FALSE));
    EXPECT_FALSE(wave.LoadFromBlock(nullptr, TRUE));
    EXPECT_EQ(wave.m_nState, WAVE_LOADED);
    EXPECT_EQ(wave.m_pData, image.data() + 44);
}

TEST(WaveLoad, FailedLoadStillOwnsAnAdoptedBlock)
{
    // The wave must delete the block at its next Reset; ASan reports a leak otherwise.
    BYTE* p = new BYTE[8]();
    CWave wave(1, nullptr);
    EXPECT_FALSE(wave.LoadFromBlock(new CMemoryBlock(p, 8, FALSE, TRUE), TRUE));
    EXPECT_NE(wave.m_pBlock, nullptr);
    EXPECT_EQ(wave.m_nState, WAVE_EMPTY);
    wave.Reset();
    EXPECT_EQ(wave.m_pBlock, nullptr);
    delete[] p;
}

TEST(WaveAttach, TakesFormatAndRawBytes)
{
    BYTE data[12] = {};
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, 22050, 16, 1);
    CMemoryBlock block(data, sizeof(data), FALSE, FALSE);
    CWave wave(1, nullptr);
    wave.SetInfo("INAM", "old");
    ASSERT_TRUE(wave.AttachBlock(&wfx, &block, FALSE));
    EXPECT_EQ(wave.m_nState, WAVE_LOADED);
    EXPECT_EQ(wave.m_pData, data);
    EXPECT_EQ(wave.m_cbData, 12u);
    EXPECT_EQ(wave.m_nFormatCode, 3);
    ASSERT_NE(wave.m_pBlock, nullptr);
    EXPECT_NE(wave.m_pBlock, &block); // a non-owning block of its own
    EXPECT_EQ(wave.m_pBlock->m_pData, data);
    EXPECT_EQ(wave.m_apInfo[FindInfoId("INAM")], nullptr);
}

TEST(WaveInfo, SetInfoMatchesIdsExactly)
{
    CWave wave(1, nullptr);
    wave.SetInfo("INAM", "Title");
    ASSERT_NE(wave.m_apInfo[14], nullptr);
    EXPECT_STREQ(*wave.m_apInfo[14], "Title");
    wave.SetInfo("inam", "other");
    wave.SetInfo("INAMX", "other");
    EXPECT_STREQ(*wave.m_apInfo[14], "Title");
    wave.SetInfo("INAM", "");
    EXPECT_EQ(wave.m_apInfo[14], nullptr);
    wave.SetInfo("IENG", "Ann");
    wave.SetInfo("ITCH", nullptr);
    wave.ClearInfo();
    for (CWaveString* p : wave.m_apInfo)
        EXPECT_EQ(p, nullptr);
}

TEST(WaveInfo, IdTableIsSortedAndComplete)
{
    EXPECT_STREQ(g_apszInfoIds[0], "IARL");
    EXPECT_STREQ(g_apszInfoIds[9], "IENG");
    EXPECT_STREQ(g_apszInfoIds[14], "INAM");
    EXPECT_STREQ(g_apszInfoIds[22], "ITCH");
    for (int i = 1; i < WAVE_INFO_COUNT; i++)
        EXPECT_LT(strcmp(g_apszInfoIds[i - 1], g_apszInfoIds[i]), 0);
}

TEST(RiffStream, FramesAndPositions)
{
    Bytes image = Riff("WAVE", Cat({FmtPcm(1, 8000, 8), List("INFO", Chunk("INAM", Text("abc")))}));
    CMemoryBlock* pBlock = new CMemoryBlock(image.data(), (DWORD)image.size(), FALSE, TRUE);
    CRiffStream riff(new CBlockStream(pBlock, TRUE), TRUE);
    ASSERT_TRUE(riff.IsOpen());
    EXPECT_EQ(riff.GetCaps(), 5u);
    EXPECT_EQ(riff.GetChunkSize(), 0u);
    EXPECT_FALSE(riff.Descend(MAKEFOURCC('f', 'm', 't', ' '), DESCEND_CHUNK)); // the form comes first
    ASSERT_TRUE(riff.Descend(MAKEFOURCC('W', 'A', 'V', 'E'), DESCEND_FORM));
    EXPECT_EQ(riff.Seek(0, STREAM_SEEK_CUR), 12u);
    EXPECT_FALSE(riff.Descend(MAKEFOURCC('W', 'A', 'V', 'E'), DESCEND_FORM));
    ASSERT_TRUE(riff.Descend(MAKEFOURCC('I', 'N', 'F', 'O'), DESCEND_LIST));
    EXPECT_EQ(riff.GetChunkSize(), 4u + 12u);
    EXPECT_EQ(riff.Seek(0, STREAM_SEEK_CUR), 48u); // behind the list type
    ASSERT_TRUE(riff.Descend(MAKEFOURCC('I', 'N', 'A', 'M'), DESCEND_CHUNK));
    EXPECT_EQ(riff.GetChunkSize(), 3u);
    EXPECT_FALSE(riff.Descend(MAKEFOURCC('I', 'N', 'A', 'M'), DESCEND_CHUNK)); // plain chunks hold none
    EXPECT_FALSE(riff.Descend(MAKEFOURCC('I', 'N', 'A', 'M'), 7));
    ASSERT_TRUE(riff.Ascend());
    EXPECT_EQ(riff.Seek(0, STREAM_SEEK_CUR), 44u); // back at the list type
    EXPECT_FALSE(riff.Descend(MAKEFOURCC('f', 'm', 't', ' '), DESCEND_CHUNK)); // not inside the list
    ASSERT_TRUE(riff.Ascend());
    ASSERT_TRUE(riff.Descend(MAKEFOURCC('f', 'm', 't', ' '), DESCEND_CHUNK)); // searched from the form's start
    EXPECT_EQ(riff.Seek(0, STREAM_SEEK_CUR), 20u);
    ASSERT_TRUE(riff.Ascend());
    ASSERT_TRUE(riff.Ascend());
    EXPECT_EQ(riff.Seek(0, STREAM_SEEK_CUR), 0u);
    EXPECT_FALSE(riff.Ascend());
}

TEST(RiffStream, ClosedWithoutASeekableSource)
{
    CRiffStream none(nullptr, FALSE);
    EXPECT_FALSE(none.IsOpen());
    EXPECT_FALSE(none.Descend(MAKEFOURCC('W', 'A', 'V', 'E'), DESCEND_FORM));
    EXPECT_EQ(none.Read(nullptr, 4), 0u);
    EXPECT_EQ(none.GetLength(), 0u);
    CWaveStream base; // can neither read nor seek
    CRiffStream overBase(&base, FALSE);
    EXPECT_FALSE(overBase.IsOpen());
    EXPECT_EQ(overBase.Write(nullptr, 0), 1u);
}

} // namespace

namespace {

using namespace wavetest;

TEST(WaveLoad, ItsOwnBlockIsParsedAgainNotFreed)
{
    // ASan reports a use after free if the wave deletes the block first.
    Bytes image = Riff("WAVE", Cat({FmtPcm(1, 8000, 8), Chunk("data", Counting(4))}));
    BYTE* p = (BYTE*)GlobalAlloc(GMEM_FIXED, image.size());
    memcpy(p, image.data(), image.size());
    CWave wave(1, nullptr);
    ASSERT_TRUE(wave.LoadFromBlock(new CMemoryBlock(p, (DWORD)image.size(), TRUE, FALSE), TRUE));
    CDataBlock* pOwn = wave.m_pBlock;
    ASSERT_TRUE(wave.LoadFromBlock(pOwn, FALSE));
    EXPECT_EQ(wave.m_pBlock, pOwn);
    EXPECT_EQ(wave.m_pData, p + 44);
    WAVEFORMATEX wfx = *wave.m_pFormat;
    ASSERT_TRUE(wave.AttachBlock(&wfx, pOwn, FALSE));
    EXPECT_EQ(wave.m_pBlock, pOwn);
    EXPECT_EQ(wave.m_cbData, image.size());
}

} // namespace
