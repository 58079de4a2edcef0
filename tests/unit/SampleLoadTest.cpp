// Loading samples into the engine: handles, the result codes, the playback
// format and size rules, and what a load leaves behind.
#include "EngineTestSupport.h"
#include "WaveTestImages.h"
#include "resources/Resources.h"
#include "wave/FileUtil.h"

#include <cstdio>
#include <unistd.h>

using namespace enginetest;
using namespace wavetest;

namespace {

Bytes PcmImage(const Bytes& data)
{
    return Riff("WAVE", Cat({FmtPcm(1, 22050, 16), Chunk("data", data)}));
}

// 22,050 Hz mono ADPCM at 11,100 bytes per second with its 32 extra bytes.
Bytes AdpcmFormat()
{
    Bytes b;
    AppendLE(b, WAVE_FORMAT_ADPCM, 2);
    AppendLE(b, 1, 2);
    AppendLE(b, 22050, 4);
    AppendLE(b, 11100, 4);
    AppendLE(b, 512, 2);
    AppendLE(b, 4, 2);
    AppendLE(b, 32, 2);
    Bytes extra(32, 0);
    return Cat({b, extra});
}

std::string WriteTempFile(const Bytes& bytes)
{
    char szPath[MAX_PATH];
    MakeTempFileName("ST", szPath);
    FILE* f = std::fopen(szPath, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return szPath;
}

TEST_F(EngineTest, LoadResultCodes)
{
    Bytes good = PcmImage(Counting(400));
    Bytes noRiff = Cat({Text("RIFX"), Bytes(40, 0)});
    Bytes noFmt = Riff("WAVE", Chunk("data", Counting(40)));
    Bytes noData = Riff("WAVE", FmtPcm(1, 22050, 16));
    Bytes notWave = Riff("AVI ", Cat({FmtPcm(1, 22050, 16), Chunk("data", Counting(40))}));
    Bytes hugeFmt = Riff("WAVE", Cat({ChunkClaiming("fmt ", 5000, Bytes(16, 1)), Chunk("data", Counting(40))}));
    struct Case
    {
        const char* pszWhat;
        int nSample;
        const Bytes* pImage;
        DWORD cbOverride; // 0: the image's size
        int nExpected;
        bool bLoadedAfter; // handle 5 holds a sample afterwards
    } cases[] = {
        {"good image", 5, &good, 0, LOAD_OK, true},
        {"handle 60", 60, &good, 0, LOAD_BADARG, true},
        {"handle -1", -1, &good, 0, LOAD_BADARG, true},
        {"no RIFF", 5, &noRiff, 0, LOAD_BADWAVE, false},
        {"no fmt", 5, &noFmt, 0, LOAD_BADWAVE, false},
        {"no data", 5, &noData, 0, LOAD_BADWAVE, false},
        {"not WAVE", 5, &notWave, 0, LOAD_BADWAVE, false},
        {"fmt larger than the image", 5, &hugeFmt, 0, LOAD_BADWAVE, false},
        {"truncated header", 5, &good, 10, LOAD_BADWAVE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        DWORD cb = c.cbOverride ? c.cbOverride : (DWORD)c.pImage->size();
        EXPECT_EQ(m_pEngine->LoadSampleData(c.nSample, FALSE, nullptr, c.pImage->data(), cb, 4, 0), c.nExpected);
        EXPECT_EQ(m_pEngine->IsSampleLoaded(5) != FALSE, c.bLoadedAfter);
    }
    EXPECT_EQ(m_pEngine->LoadSampleData(5, FALSE, nullptr, good.data(), 0, 4, 0), LOAD_BADARG);
    EXPECT_EQ(m_pEngine->LoadSampleData(5, FALSE, nullptr, nullptr, 100, 4, 0), LOAD_BADARG);
    EXPECT_EQ(m_pEngine->LoadSampleFile(5, "/nonexistent/kick.wav", FALSE, 4, 0), LOAD_NOFILE);
    EXPECT_EQ(m_pEngine->LoadSampleResource(5, GetModuleInstance(), "NOSUCHDRUM", 4, 0), LOAD_NORESOURCE);
    EXPECT_EQ(m_pEngine->LoadSampleResource(60, GetModuleInstance(), "CONGA1", 4, 0), LOAD_BADARG);
    EXPECT_EQ(m_pEngine->LoadSampleResource(5, GetModuleInstance(), "CONGA1", 4, 0), LOAD_OK);
    EXPECT_EQ(m_pEngine->GetDataSize(5), 15128u);
    EXPECT_EQ(m_pEngine->m_nSourceKind[5], SOURCE_RESOURCE);
}

TEST_F(EngineTest, ABadArgumentKeepsTheOldSampleAndAFailedReloadEmptiesTheHandle)
{
    Bytes good = PcmImage(Counting(400));
    Bytes bad = Riff("WAVE", FmtPcm(1, 22050, 16));
    ASSERT_EQ(m_pEngine->LoadSampleData(7, FALSE, nullptr, good.data(), (DWORD)good.size(), 2, 0), LOAD_OK);
    EXPECT_EQ(m_pEngine->LoadSampleData(7, FALSE, nullptr, good.data(), 0, 2, 0), LOAD_BADARG);
    EXPECT_TRUE(m_pEngine->IsSampleLoaded(7));
    EXPECT_EQ(m_pEngine->LoadSampleData(7, FALSE, nullptr, bad.data(), (DWORD)bad.size(), 2, 0), LOAD_BADWAVE);
    EXPECT_FALSE(m_pEngine->IsSampleLoaded(7));
    EXPECT_EQ(m_pEngine->m_nVoiceCount[7], 2);
    EXPECT_EQ(m_pEngine->LoadSampleFile(7, "/nonexistent.wav", FALSE, 3, 0), LOAD_NOFILE);
    EXPECT_FALSE(m_pEngine->IsSampleLoaded(7));
    EXPECT_EQ(m_pEngine->m_nSourceKind[7], SOURCE_FILE);
}

TEST_F(EngineTest, VoiceCountIsClamped)
{
    struct Case
    {
        int nVoices;
        BOOL bStream;
        int nExpected;
    } cases[] = {{0, FALSE, 1}, {-3, FALSE, 1}, {3, FALSE, 3}, {9, FALSE, 4}, {4, TRUE, 1}};
    Bytes image = PcmImage(Counting(400));
    m_pEngine->EnableDevice(TRUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nVoices << (c.bStream ? " streamed" : ""));
        ASSERT_EQ(m_pEngine->LoadSampleData(0, c.bStream, nullptr, image.data(), (DWORD)image.size(), c.nVoices, 0),
                  LOAD_OK);
        EXPECT_EQ(m_pEngine->m_nVoiceCount[0], c.nExpected);
        int nMade = 0;
        for (int v = 0; v < MAX_VOICES; v++)
            nMade += m_pEngine->m_apVoice[0][v] != nullptr;
        EXPECT_EQ(nMade, c.nExpected);
    }
}

TEST_F(EngineTest, PlaybackFormatAndSizeRules)
{
    // Compressed data in an image: its size in 16-bit PCM, rounded up to
    // whole frames.
    Bytes adpcm = Riff("WAVE", Cat({Chunk("fmt ", AdpcmFormat()), Chunk("data", Bytes(4000, 0))}));
    ASSERT_EQ(m_pEngine->LoadSampleData(0, FALSE, nullptr, adpcm.data(), (DWORD)adpcm.size(), 4, 0), LOAD_OK);
    const SampleRecord* pRec = m_pEngine->m_pSample[0];
    EXPECT_EQ(pRec->wfxPlay.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(pRec->wfxPlay.nSamplesPerSec, 22050u);
    EXPECT_EQ(pRec->wfxPlay.wBitsPerSample, 16);
    EXPECT_EQ(pRec->wfxPlay.nChannels, 1);
    EXPECT_EQ(pRec->wfxPlay.nAvgBytesPerSec, 44100u);
    EXPECT_EQ(pRec->wfxPlay.nBlockAlign, 2);
    EXPECT_EQ(pRec->cbPlay, 15892u);
    EXPECT_EQ(pRec->pwfxSource->cbSize, 32);
    EXPECT_EQ(m_pEngine->GetDataSize(0), 4000u);
    EXPECT_EQ(m_pEngine->GetFrameCount(0), 7946u);
    EXPECT_EQ(m_pEngine->GetFrameSize(0), 0);

    // The same data as raw memory with its own format: not rounded.
    Bytes fmt = AdpcmFormat();
    Bytes data(4000, 0);
    ASSERT_EQ(m_pEngine->LoadSampleData(1, FALSE, (const WAVEFORMATEX*)fmt.data(), data.data(), 4000, 4, 0),
              LOAD_OK);
    EXPECT_EQ(m_pEngine->m_pSample[1]->cbPlay, 15891u);

    // A 16-byte PCM format chunk reads as cbSize 0; PCM plays as it is.
    Bytes stereo8 = Riff("WAVE", Cat({FmtPcm(2, 11025, 8), Chunk("data", Counting(100))}));
    ASSERT_EQ(m_pEngine->LoadSampleData(2, FALSE, nullptr, stereo8.data(), (DWORD)stereo8.size(), 4, 0), LOAD_OK);
    pRec = m_pEngine->m_pSample[2];
    EXPECT_EQ(pRec->pwfxSource->cbSize, 0);
    EXPECT_EQ(pRec->cbPlay, 100u);
    EXPECT_EQ(m_pEngine->GetSampleRate(2), 11025u);
    EXPECT_EQ(m_pEngine->GetBitsPerSample(2), 8);
    EXPECT_EQ(m_pEngine->GetChannels(2), 2);
    EXPECT_EQ(m_pEngine->GetFrameSize(2), 2);
    EXPECT_EQ(m_pEngine->GetFrameCount(2), 50u);

    // A compressed format with no byte rate cannot be sized.
    Bytes zeroRate = AdpcmFormat();
    zeroRate[8] = zeroRate[9] = 0;
    EXPECT_EQ(m_pEngine->LoadSampleData(3, FALSE, (const WAVEFORMATEX*)zeroRate.data(), data.data(), 4000, 4, 0),
              LOAD_BADWAVE);
}

TEST_F(EngineTest, LoadingWhileEnabledMakesTheVoicesAtOnce)
{
    m_pEngine->EnableDevice(TRUE);
    Bytes image = PcmImage(Bytes(400, 0x10));
    std::string strPath = WriteTempFile(image);
    ASSERT_EQ(m_pEngine->LoadSampleFile(0, strPath.c_str(), FALSE, 3, 0), LOAD_OK);
    unlink(strPath.c_str());
    EXPECT_NE(m_pEngine->m_apVoice[0][2], nullptr);
    EXPECT_EQ(m_pEngine->m_apVoice[0][3], nullptr);
    EXPECT_FALSE(m_pEngine->IsPlaying(0));
    m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    EXPECT_EQ(Render(1)[0], 0x1010);
    // The data is rewritten from the file at the next enable.
    m_pEngine->EnableDevice(FALSE);
    m_pEngine->EnableDevice(TRUE);
    m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    EXPECT_EQ(Render(1)[0], 0x1010);
}

TEST_F(EngineTest, HandlesAreHandedOutLowestFirst)
{
    for (int n = 0; n < MAX_SAMPLES; n++)
        ASSERT_EQ(m_pEngine->AllocSample(), n);
    EXPECT_EQ(m_pEngine->AllocSample(), -1);
    m_pEngine->FreeSample(3);
    EXPECT_EQ(m_pEngine->AllocSample(), 3);
    EXPECT_EQ(m_pEngine->AllocSample(), -1);
    // A load into a free handle takes it.
    m_pEngine->FreeSample(10);
    ASSERT_EQ(LoadRamp(10, 100, 2), LOAD_OK);
    EXPECT_EQ(m_pEngine->AllocSample(), -1);
    m_pEngine->UnloadSample(10);
    EXPECT_FALSE(m_pEngine->IsSampleLoaded(10));
    EXPECT_EQ(m_pEngine->AllocSample(), -1);
}

} // namespace
