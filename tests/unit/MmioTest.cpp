#include "platform/mmio/Mmio.h"

#include "RiffBytes.h"

#include <gtest/gtest.h>

namespace {

using namespace wavetest;

struct MemoryImage
{
    explicit MemoryImage(Bytes b) : bytes(std::move(b))
    {
        info.fccIOProc = FOURCC_MEM;
        info.pchBuffer = (char*)bytes.data();
        info.cchBuffer = (LONG)bytes.size();
        h = mmioOpen(nullptr, &info, MMIO_READ | MMIO_EXCLUSIVE);
    }
    ~MemoryImage()
    {
        if (h)
            mmioClose(h, 0);
    }
    Bytes bytes;
    MMIOINFO info = {};
    HMMIO h = nullptr;
};

Bytes SampleImage()
{
    return Riff("WAVE", Cat({Chunk("junk", Counting(3)), List("adtl", Chunk("labl", Counting(4))),
                             FmtPcm(1, 8000, 8), Chunk("data", Counting(5)),
                             List("INFO", Chunk("INAM", Text("Kick")))}));
}

TEST(Mmio, WalksAWaveImageTheWayTheSampleLoaderDoes)
{
    MemoryImage img(SampleImage());
    ASSERT_NE(img.h, nullptr);
    MMCKINFO riff = {};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(img.h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.dwDataOffset, 8u);
    EXPECT_EQ(riff.cksize, img.bytes.size() - 8);

    MMCKINFO fmt = {};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(mmioDescend(img.h, &fmt, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(fmt.cksize, 16u);
    WAVEFORMATEX wfx = {};
    EXPECT_EQ(mmioRead(img.h, (char*)&wfx, (LONG)fmt.cksize), 16);
    EXPECT_EQ(wfx.nSamplesPerSec, 8000u);
    EXPECT_EQ(mmioAscend(img.h, &fmt, 0), MMSYSERR_NOERROR);

    MMCKINFO data = {};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioDescend(img.h, &data, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(data.cksize, 5u);
    EXPECT_EQ(data.dwDataOffset, (DWORD)img.info.lDiskOffset);
    EXPECT_EQ(memcmp(img.bytes.data() + data.dwDataOffset, Counting(5).data(), 5), 0);
    mmioAscend(img.h, &data, 0);

    // The odd data chunk's pad byte is stepped over on the way to the list.
    MMCKINFO info = {};
    info.fccType = mmioFOURCC('I', 'N', 'F', 'O');
    ASSERT_EQ(mmioDescend(img.h, &info, &riff, MMIO_FINDLIST), MMSYSERR_NOERROR);
    MMCKINFO item = {};
    ASSERT_EQ(mmioDescend(img.h, &item, &info, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(item.ckid, mmioFOURCC('I', 'N', 'A', 'M'));
}

TEST(Mmio, SearchesFailWithChunkNotFound)
{
    struct Case
    {
        const char* pszWhat;
        Bytes image;
        UINT fuFind;
        const char* pszId; // ckid for FINDCHUNK, fccType otherwise
    };
    const Case cases[] = {
        {"wrong form type", Riff("AVI ", FmtPcm(1, 8000, 8)), MMIO_FINDRIFF, "WAVE"},
        {"no RIFF at all", Chunk("RIFX", Text("WAVE")), MMIO_FINDRIFF, "WAVE"},
        {"header cut short", Bytes{'R', 'I', 'F', 'F', 4, 0}, MMIO_FINDRIFF, "WAVE"},
        {"chunk absent", Cat({Chunk("fmt ", Counting(16))}), MMIO_FINDCHUNK, "data"},
        {"size runs far past the end", Cat({ChunkClaiming("junk", 0xFFFFFFFF, Counting(8)), Chunk("data", {})}),
         MMIO_FINDCHUNK, "data"},
        {"list of another type", List("adtl", {}), MMIO_FINDLIST, "INFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        MemoryImage img(c.image);
        ASSERT_NE(img.h, nullptr);
        MMCKINFO ck = {};
        if (c.fuFind == MMIO_FINDCHUNK)
            ck.ckid = mmioStringToFOURCC(c.pszId, 0);
        else
            ck.fccType = mmioStringToFOURCC(c.pszId, 0);
        EXPECT_EQ(mmioDescend(img.h, &ck, nullptr, c.fuFind), (MMRESULT)MMIOERR_CHUNKNOTFOUND);
    }
}

TEST(Mmio, SearchStaysInsideTheParent)
{
    // "data" lies behind the form's declared end, so it is not part of it.
    Bytes image = Cat({ChunkClaiming("RIFF", 4 + 24, Cat({Text("WAVE"), FmtPcm(1, 8000, 8)})), Chunk("data", {1, 2})});
    MemoryImage img(image);
    MMCKINFO riff = {};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(img.h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    MMCKINFO data = {};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    EXPECT_EQ(mmioDescend(img.h, &data, &riff, MMIO_FINDCHUNK), (MMRESULT)MMIOERR_CHUNKNOTFOUND);
}

TEST(Mmio, ReadStopsAtTheEndOfTheImage)
{
    MemoryImage img(Counting(10));
    char buf[16] = {};
    EXPECT_EQ(mmioSeek(img.h, 6, SEEK_SET), 6);
    EXPECT_EQ(mmioRead(img.h, buf, 16), 4);
    EXPECT_EQ(mmioRead(img.h, buf, 16), 0);
    EXPECT_EQ(mmioSeek(img.h, 1, SEEK_END), -1);
    EXPECT_EQ(mmioRead(nullptr, buf, 1), -1);
}

TEST(Mmio, OpensOnlyMemory)
{
    MMIOINFO info = {};
    info.fccIOProc = mmioFOURCC('D', 'O', 'S', ' ');
    char buf[4];
    info.pchBuffer = buf;
    info.cchBuffer = 4;
    EXPECT_EQ(mmioOpen(nullptr, &info, MMIO_READ), nullptr);
    EXPECT_NE(info.wErrorRet, 0u);
    info.fccIOProc = FOURCC_MEM;
    EXPECT_EQ(mmioOpen((LPSTR) "file.wav", &info, MMIO_READ), nullptr);
    EXPECT_EQ(mmioOpen(nullptr, nullptr, MMIO_READ), nullptr);
}

TEST(Mmio, StringToFourcc)
{
    EXPECT_EQ(mmioStringToFOURCC("fmt ", 0), mmioFOURCC('f', 'm', 't', ' '));
    EXPECT_EQ(mmioStringToFOURCC("fmt", 0), mmioFOURCC('f', 'm', 't', ' '));
    EXPECT_EQ(mmioStringToFOURCC("inam", 0), mmioFOURCC('i', 'n', 'a', 'm'));
    EXPECT_EQ(mmioStringToFOURCC("inam", MMIO_TOUPPER), mmioFOURCC('I', 'N', 'A', 'M'));
    EXPECT_EQ(mmioStringToFOURCC("WAVEFORM", 0), mmioFOURCC('W', 'A', 'V', 'E'));
}

} // namespace
