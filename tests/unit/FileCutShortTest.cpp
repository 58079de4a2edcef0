// Files that another program cuts short while we read them: a stream over
// the file ends and says so, a block of a read-only file keeps its size and
// reads zero where the bytes went, and the engine rebuilds a sample's voices
// from such a file without a fault.
#include "EngineTestSupport.h"
#include "WaveTestImages.h"
#include "wave/DataBlock.h"
#include "wave/FileStream.h"
#include "wave/FileUtil.h"

#include <cstdio>
#include <fcntl.h>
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

} // namespace
