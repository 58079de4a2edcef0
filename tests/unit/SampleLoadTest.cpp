// Loading samples into the engine: handles, the result codes, the playback
// format and size rules, and what a load leaves behind.
#include "EngineTestSupport.h"
#include "RiffBytes.h"
#include "platform/resources/Resources.h"
#include "wave/FileUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace enginetest;
using namespace wavetest;

namespace {

Bytes PcmImage(const Bytes& data)
{
    return Riff("WAVE", Cat({FmtPcm(1, 22050, 16), Chunk("data", data)}));
}

// 22,050 Hz mono MS ADPCM in 512-byte blocks of 1,012 frames, with its 32
// extra bytes: the samples per block and the seven standard predictors.
Bytes AdpcmFormat(DWORD dwByteRate = 11100)
{
    static const short s_anCoef[14] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
    Bytes b;
    AppendLE(b, WAVE_FORMAT_ADPCM, 2);
    AppendLE(b, 1, 2);
    AppendLE(b, 22050, 4);
    AppendLE(b, dwByteRate, 4);
    AppendLE(b, 512, 2);
    AppendLE(b, 4, 2);
    AppendLE(b, 32, 2);
    AppendLE(b, 1012, 2);
    AppendLE(b, 7, 2);
    for (short n : s_anCoef)
        AppendLE(b, (WORD)n, 2);
    return b;
}

// Blocks of silence: predictor 0, step 16, both history samples 0.
Bytes AdpcmData(DWORD cb)
{
    Bytes b(cb, 0);
    for (DWORD at = 0; at + 7 <= cb; at += 512)
        b[at + 1] = 16;
    return b;
}

// A float format that claims one byte per second, as damaged files do.
Bytes FloatClaimingOneBytePerSecond()
{
    Bytes b;
    AppendLE(b, WAVE_FORMAT_IEEE_FLOAT, 2);
    AppendLE(b, 1, 2);
    AppendLE(b, 22050, 4);
    AppendLE(b, 1, 4);
    AppendLE(b, 4, 2);
    AppendLE(b, 32, 2);
    AppendLE(b, 0, 2);
    return b;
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
    // Compressed data plays as 16-bit PCM at its rate and channels, sized by
    // what its converter delivers: seven whole blocks of 1,012 frames and a
    // last piece of 416 bytes, (416 - 7) x 2 + 2 = 820 frames.
    const DWORD kFrames = 7 * 1012 + 820;
    Bytes adpcm = Riff("WAVE", Cat({Chunk("fmt ", AdpcmFormat()), Chunk("data", AdpcmData(4000))}));
    ASSERT_EQ(m_pEngine->LoadSampleData(0, FALSE, nullptr, adpcm.data(), (DWORD)adpcm.size(), 4, 0), LOAD_OK);
    const SampleRecord* pRec = m_pEngine->m_pSample[0];
    EXPECT_EQ(pRec->wfxPlay.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(pRec->wfxPlay.nSamplesPerSec, 22050u);
    EXPECT_EQ(pRec->wfxPlay.wBitsPerSample, 16);
    EXPECT_EQ(pRec->wfxPlay.nChannels, 1);
    EXPECT_EQ(pRec->wfxPlay.nAvgBytesPerSec, 44100u);
    EXPECT_EQ(pRec->wfxPlay.nBlockAlign, 2);
    EXPECT_EQ(pRec->cbPlay, 2 * kFrames);
    EXPECT_EQ(pRec->pwfxSource->cbSize, 32);
    EXPECT_EQ(m_pEngine->GetDataSize(0), 4000u);
    EXPECT_EQ(m_pEngine->GetFrameCount(0), kFrames);
    EXPECT_EQ(m_pEngine->GetFrameSize(0), 0);

    // The same data as raw memory with its own format, and with a byte rate
    // far from the truth: the size follows the data, not the claim.
    Bytes data = AdpcmData(4000);
    for (DWORD dwByteRate : {11100u, 1u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(dwByteRate);
        Bytes fmt = AdpcmFormat(dwByteRate);
        ASSERT_EQ(m_pEngine->LoadSampleData(1, FALSE, (const WAVEFORMATEX*)fmt.data(), data.data(), 4000, 4, 0),
                  LOAD_OK);
        EXPECT_EQ(m_pEngine->m_pSample[1]->cbPlay, 2 * kFrames);
    }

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

    // Formats whose frames cannot be counted are refused.
    Bytes zeroRate = AdpcmFormat();
    zeroRate[8] = zeroRate[9] = 0;
    WAVEFORMATEX noChannels = Pcm16(1), noAlign = Pcm16(1), noRate = Pcm16(1);
    noChannels.nChannels = 0;
    noAlign.nBlockAlign = 0;
    noRate.nSamplesPerSec = 0;
    for (const WAVEFORMATEX* pwfx :
         {(const WAVEFORMATEX*)zeroRate.data(), (const WAVEFORMATEX*)&noChannels, (const WAVEFORMATEX*)&noAlign,
          (const WAVEFORMATEX*)&noRate})
        EXPECT_EQ(m_pEngine->LoadSampleData(3, FALSE, pwfx, data.data(), 4000, 4, 0), LOAD_BADWAVE);
}

TEST_F(EngineTest, WidePcmPlaysAsSixteenBitsFrameForFrame)
{
    struct Case
    {
        WORD wChannels;
        WORD wBits;
        WORD wPlayChannels;
    } cases[] = {{2, 24, 2}, {1, 32, 1}, {6, 16, 2}};
    m_pEngine->EnableDevice(TRUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wBits << " bits " << c.wChannels << " ch");
        const DWORD kFrames = 2205;
        DWORD nAlign = c.wChannels * c.wBits / 8;
        Bytes data(nAlign * kFrames);
        for (size_t i = 0; i < data.size(); i++)
            data[i] = (BYTE)(i % (c.wBits / 8) == (size_t)(c.wBits / 8 - 1) ? 0x20 : 0); // 0x2000 in 16 bits
        Bytes image = Riff("WAVE", Cat({FmtPcm(c.wChannels, 22050, c.wBits), Chunk("data", data)}));
        ASSERT_EQ(m_pEngine->LoadSampleData(0, FALSE, nullptr, image.data(), (DWORD)image.size(), 4, 0), LOAD_OK);
        const SampleRecord* pRec = m_pEngine->m_pSample[0];
        EXPECT_EQ(pRec->wfxPlay.wBitsPerSample, 16);
        EXPECT_EQ(pRec->wfxPlay.nChannels, c.wPlayChannels);
        EXPECT_EQ(pRec->cbPlay, kFrames * 2u * c.wPlayChannels);
        ASSERT_NE(m_pEngine->m_apVoice[0][0], nullptr);
        m_pEngine->PlaySample(0, -1, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
        std::vector<short> out = Render(4410);
        short nPeak = *std::max_element(out.begin(), out.end());
        if (c.wChannels <= 2)
            EXPECT_EQ(nPeak, 0x2000);
        else
            EXPECT_GT(nPeak, 0);
        m_pEngine->FreeSample(0);
        Render(1024);
    }
}

TEST_F(EngineTest, TinyFilesClaimingHoursTakeOnlyWhatTheyHold)
{
    // Twenty float waves of 100 frames each that claim one byte per second:
    // by their claim each would need 17 MB once converted.
    Bytes image = Riff("WAVE", Cat({Chunk("fmt ", FloatClaimingOneBytePerSecond()), Chunk("data", Bytes(400, 0))}));
    m_pEngine->EnableDevice(TRUE);
    for (int n = 0; n < 20; n++) {
        ASSERT_EQ(m_pEngine->LoadSampleData(n, FALSE, nullptr, image.data(), (DWORD)image.size(), 4, 0), LOAD_OK);
        EXPECT_EQ(m_pEngine->m_pSample[n]->cbPlay, 200u);
        EXPECT_EQ(m_pEngine->GetFrameCount(n), 100u);
    }
}

TEST_F(EngineTest, WhatAllSamplesHoldIsCapped)
{
    // Sixteen-bit PCM plays as it is, so each of these holds its own bytes:
    // 40 MB each, and the fourth would take the engine past its cap.
    const DWORD cb = 40u << 20;
    Bytes fmt(18, 0);
    WAVEFORMATEX wfx = Pcm16(2, 44100);
    std::memcpy(fmt.data(), &wfx, 18);
    std::vector<BYTE> data(cb, 0);
    for (int n = 0; n < 3; n++)
        ASSERT_EQ(m_pEngine->LoadSampleData(n, FALSE, &wfx, data.data(), cb, 4, 0), LOAD_OK);
    EXPECT_EQ(m_pEngine->LoadSampleData(3, FALSE, &wfx, data.data(), cb, 4, 0), LOAD_BADWAVE);
    EXPECT_FALSE(m_pEngine->IsSampleLoaded(3));
    // Replacing a sample does not count the one it replaces.
    EXPECT_EQ(m_pEngine->LoadSampleData(2, FALSE, &wfx, data.data(), cb, 4, 0), LOAD_OK);
    m_pEngine->FreeSample(0);
    EXPECT_EQ(m_pEngine->LoadSampleData(3, FALSE, &wfx, data.data(), cb, 4, 0), LOAD_OK);
}

TEST_F(EngineTest, AFormatRecordIsNeverReadPastItsChunk)
{
    // A non-PCM "fmt " chunk of 17 bytes holds only half of cbSize; the
    // record's copy is as long as cbSize says, the rest of it zero.
    Bytes fmt = AdpcmFormat();
    fmt.resize(17);
    fmt[16] = 0x80;
    Bytes image = Riff("WAVE", Cat({Chunk("fmt ", fmt), Chunk("data", AdpcmData(1024))}));
    ASSERT_EQ(m_pEngine->LoadSampleData(0, FALSE, nullptr, image.data(), (DWORD)image.size(), 4, 0), LOAD_OK);
    const WAVEFORMATEX* pwfx = m_pEngine->m_pSample[0]->pwfxSource;
    ASSERT_EQ(pwfx->cbSize, 0x80);
    const BYTE* pExtra = reinterpret_cast<const BYTE*>(pwfx) + 18;
    EXPECT_EQ(std::count(pExtra, pExtra + 0x80, 0), 0x80);
    // The voices are built from that record; the device takes it.
    m_pEngine->EnableDevice(TRUE);
    EXPECT_TRUE(m_pEngine->IsSampleLoaded(0));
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
