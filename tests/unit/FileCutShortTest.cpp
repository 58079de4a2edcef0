// Files that another program cuts short while we read them: a stream over
// the file ends and says so, a block of a read-only file keeps its size and
// reads zero where the bytes went, and the engine rebuilds a sample's voices
// from such a file without a fault. A streamed file, however large, is read
// a ring's worth at a time, and one cut short under it ends and says so.
#include "EngineTestSupport.h"
#include "RiffBytes.h"
#include "wave/DataBlock.h"
#include "wave/FileStream.h"
#include "wave/FileUtil.h"
#include "wave/Wave.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

using namespace enginetest;
using namespace wavetest;

namespace {

std::string WriteTemp(const Bytes& bytes)
{
    char szPath[MAX_PATH];
    MakeTempFileName("CS", szPath);
    FILE* f = std::fopen(szPath, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return szPath;
}

TEST(FileCutShort, AStreamEndsWhereTheFileNowEnds)
{
    std::string strPath = WriteTemp(Counting(100000));
    int fd = open(strPath.c_str(), O_RDONLY);
    CFileStream stream(fd, 1000, 90000);
    BYTE ab[40000];
    ASSERT_EQ(stream.Read(ab, sizeof(ab)), sizeof(ab));
    EXPECT_EQ(ab[0], Counting(1001)[1000]);
    EXPECT_FALSE(stream.IsCutShort());
    ASSERT_EQ(truncate(strPath.c_str(), 51000), 0);
    EXPECT_EQ(stream.Read(ab, sizeof(ab)), 10000u) << "what is left of the range";
    EXPECT_TRUE(stream.IsCutShort());
    EXPECT_TRUE(stream.IsEOF());
    EXPECT_EQ(stream.Read(ab, sizeof(ab)), 0u);
    close(fd);
    unlink(strPath.c_str());
}

TEST(FileCutShort, AReadOnlyBlockKeepsItsSizeAndReadsZeroWhereBytesWent)
{
    Bytes bytes(3 * 65536, 0x5A);
    std::string strPath = WriteTemp(bytes);
    CMappedFile block(0, strPath.c_str(), FALSE, nullptr, TRUE, TRUE);
    ASSERT_NE(block.m_pData, nullptr);
    block.Unlock();
    ASSERT_EQ(truncate(strPath.c_str(), 4096), 0);
    block.Lock();
    ASSERT_NE(block.m_pData, nullptr);
    EXPECT_EQ(block.m_cbSize, bytes.size());
    EXPECT_EQ(block.m_pData[4095], 0x5A);
    EXPECT_EQ(block.m_pData[4096], 0);
    EXPECT_EQ(block.m_pData[bytes.size() - 1], 0);
    unlink(strPath.c_str());
}

TEST_F(EngineTest, ASampleFileCutShortIsRebuiltWithoutAFault)
{
    Bytes image = Riff("WAVE", Cat({FmtPcm(1, 22050, 16), Chunk("data", Bytes(200000, 0x10))}));
    std::string strPath = WriteTemp(image);
    ASSERT_EQ(m_pEngine->LoadSampleFile(0, strPath.c_str(), FALSE, 2, 0), LOAD_OK);
    // The voices are written from the file at every enable.
    ASSERT_EQ(truncate(strPath.c_str(), 100), 0);
    m_pEngine->EnableDevice(TRUE);
    m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    std::vector<short> out = Render(40);
    EXPECT_EQ(out[0], 0x1010) << "what is left of the file plays";
    EXPECT_EQ(out[2 * 39], 0) << "the lost bytes play as silence";
    EXPECT_TRUE(m_pEngine->IsPlaying(0));
    unlink(strPath.c_str());
}

// Bytes this process has read through read and pread so far.
unsigned long long BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string strKey;
    unsigned long long n = 0;
    while (io >> strKey >> n)
        if (strKey == "rchar:")
            return n;
    return 0;
}

// A wave header claiming cbData bytes of 22,050 Hz 16-bit mono, the data a
// hole in a sparse file: large on paper, nothing on disk.
std::string WriteSparseWave(DWORD cbData)
{
    Bytes head = Riff("WAVE", Cat({FmtPcm(1, 22050, 16), List("INFO", Chunk("INAM", Text(std::string("Big\0", 4))))}));
    head.insert(head.end(), {'d', 'a', 't', 'a'});
    AppendLE(head, cbData, 4);
    DWORD cbRiff = (DWORD)head.size() - 8 + cbData;
    std::memcpy(&head[4], &cbRiff, 4);
    std::string strPath = WriteTemp(head);
    EXPECT_EQ(truncate(strPath.c_str(), (off_t)head.size() + cbData), 0);
    return strPath;
}

TEST_F(EngineTest, AStreamedFileIsReadInPiecesAndEndsWhereItIsCutShort)
{
    const DWORD cbData = 1u << 30;
    std::string strPath = WriteSparseWave(cbData);
    m_pEngine->EnableDevice(TRUE);
    unsigned long long nBefore = BytesReadSoFar();
    ASSERT_EQ(m_pEngine->LoadSampleFile(0, strPath.c_str(), TRUE, 1, 0), LOAD_OK);
    EXPECT_EQ(m_pEngine->GetDataSize(0), cbData);
    m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    for (int i = 0; i < 8; i++) {
        Render(11025);
        m_pEngine->ServiceStreams();
    }
    // Four seconds played from a 24-minute file: the header, and the ring
    // topped up as it went, about 44 KB a second.
    EXPECT_LT(BytesReadSoFar() - nBefore, 1u << 20);
    EXPECT_TRUE(m_pEngine->IsPlaying(0));
    EXPECT_FALSE(m_pEngine->IsSourceCutShort(0));

    ASSERT_EQ(truncate(strPath.c_str(), 4096), 0);
    for (int i = 0; i < 8 && !m_pEngine->IsSourceCutShort(0); i++) {
        Render(11025);
        m_pEngine->ServiceStreams();
    }
    EXPECT_TRUE(m_pEngine->IsSourceCutShort(0)) << "the stream says the file ended under it";
    for (int i = 0; i < 12; i++) {
        Render(11025);
        m_pEngine->ServiceStreams();
    }
    EXPECT_FALSE(m_pEngine->IsPlaying(0)) << "and its sound ends there";
    unlink(strPath.c_str());
}

TEST(FileCutShort, TheLayoutOfALargeFileIsReadWithoutItsSound)
{
    std::string strPath = WriteSparseWave(0xF0000000u);
    CReadOnlyFile file(strPath.c_str());
    ASSERT_GE(file.GetFd(), 0);
    EXPECT_EQ(file.m_pData, nullptr) << "nothing of it is held";
    unsigned long long nBefore = BytesReadSoFar();
    CFileStream image(file.GetFd(), 0, file.m_cbSize);
    CWave wave(0, nullptr);
    DWORD dwDataOffset = 0;
    ASSERT_TRUE(ReadWaveLayout(&image, wave, &dwDataOffset));
    EXPECT_EQ(wave.m_cbData, 0xF0000000u);
    ASSERT_NE(wave.m_apInfo[FindInfoId("INAM")], nullptr);
    EXPECT_STREQ(wave.m_apInfo[FindInfoId("INAM")]->c_str(), "Big");
    EXPECT_LT(BytesReadSoFar() - nBefore, 64u * 1024);
    unlink(strPath.c_str());
}

} // namespace
