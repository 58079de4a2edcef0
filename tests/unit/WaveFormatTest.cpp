#include "wave/WaveFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(WaveFormat, InitPcmFormat)
{
    struct Case
    {
        DWORD dwRate;
        WORD wBits, wChannels, wAlign;
        DWORD dwAvg;
    };
    // Rates past 65,535 (88,200 and 96,000 Hz) are taken whole.
    const Case cases[] = {
        {22050, 16, 2, 4, 88200},     {22050, 8, 1, 1, 22050},      {44100, 24, 2, 6, 264600},
        {8000, 32, 1, 4, 32000},      {65535, 16, 1, 2, 131070},    {11025, 4, 1, 0, 0},
        {65536, 16, 2, 4, 262144},    {88200, 16, 2, 4, 352800},    {96000, 24, 2, 6, 576000},
        {96000, 16, 1, 2, 192000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dwRate << " Hz " << c.wBits << " bits " << c.wChannels << " ch");
        WAVEFORMATEX wfx;
        memset(&wfx, 0xAB, sizeof(wfx));
        InitPcmFormat(&wfx, c.dwRate, c.wBits, c.wChannels);
        EXPECT_EQ(wfx.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(wfx.nSamplesPerSec, c.dwRate);
        EXPECT_EQ(wfx.wBitsPerSample, c.wBits);
        EXPECT_EQ(wfx.nChannels, c.wChannels);
        EXPECT_EQ(wfx.nBlockAlign, c.wAlign);
        EXPECT_EQ(wfx.nAvgBytesPerSec, c.dwAvg);
        EXPECT_EQ(wfx.cbSize, 0);
    }
}

TEST(WaveFormat, SetFormatRateKeepsTheLayout)
{
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, 22050, 24, 2);
    SetFormatRate(&wfx, 96000);
    EXPECT_EQ(wfx.nSamplesPerSec, 96000u);
    EXPECT_EQ(wfx.nBlockAlign, 6);
    EXPECT_EQ(wfx.nAvgBytesPerSec, 576000u);
}

TEST(WaveFormat, SizeAndCode)
{
    struct Case
    {
        WORD wTag, wChannels, wBits, cbSize;
        DWORD cbRecord;
        int nCode;
    };
    const Case cases[] = {
        {WAVE_FORMAT_PCM, 1, 8, 0, 18, 1},        {WAVE_FORMAT_PCM, 2, 8, 0, 18, 2},
        {WAVE_FORMAT_PCM, 1, 16, 0, 18, 3},       {WAVE_FORMAT_PCM, 2, 16, 0, 18, 4},
        {WAVE_FORMAT_PCM, 2, 16, 22, 18, 4},      {WAVE_FORMAT_PCM, 2, 24, 0, 18, 0},
        {WAVE_FORMAT_PCM, 6, 16, 0, 18, 0},       {WAVE_FORMAT_PCM, 0, 16, 0, 18, 0},
        {WAVE_FORMAT_IMA_ADPCM, 1, 4, 2, 20, 0},  {WAVE_FORMAT_ADPCM, 2, 4, 32, 50, 0},
        {WAVE_FORMAT_IEEE_FLOAT, 1, 16, 0, 18, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.wTag << " " << c.wChannels << " ch " << c.wBits << " bits");
        WAVEFORMATEX wfx = {c.wTag, c.wChannels, 8000, 16000, 2, c.wBits, c.cbSize};
        EXPECT_EQ(GetWaveFormatSize(&wfx), c.cbRecord);
        EXPECT_EQ(GetPcmFormatCode(&wfx), c.nCode);
    }
    EXPECT_EQ(GetPcmFormatCode(nullptr), 0);
}

TEST(WaveFormat, SameFormatComparesOnlyWhatHoldsTheAudio)
{
    WAVEFORMATEX a, b;
    InitPcmFormat(&a, 22050, 16, 2);
    b = a;
    b.nBlockAlign = 7;
    b.nAvgBytesPerSec = 1;
    b.cbSize = 3;
    EXPECT_TRUE(IsSameWaveFormat(&a, &b));
    b = a;
    b.nChannels = 1;
    EXPECT_FALSE(IsSameWaveFormat(&a, &b));
    b = a;
    b.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    EXPECT_FALSE(IsSameWaveFormat(&a, &b));
}

} // namespace

TEST(WaveFormat, ARecordCopiesOnlyTheBytesThatHoldIt)
{
    // Held bytes, tag, cbSize field -> the record's size and its cbSize.
    struct Case
    {
        const char* pszWhat;
        DWORD cbHeld;
        WORD wTag;
        WORD cbSizeField;
        DWORD cbRecord;
        WORD cbSize;
    } cases[] = {
        {"PCM of 16 bytes", 16, WAVE_FORMAT_PCM, 0, 18, 0},
        {"PCM claiming extra bytes", 18, WAVE_FORMAT_PCM, 40, 18, 0},
        {"non-PCM of 17 bytes, half a cbSize", 17, WAVE_FORMAT_ADPCM, 0x0080, 18 + 0x80, 0x80},
        {"non-PCM of 17 bytes, the high byte not held", 17, WAVE_FORMAT_ADPCM, 0xFF80, 18 + 0x80, 0x80},
        {"non-PCM claiming more than it holds", 20, WAVE_FORMAT_ADPCM, 32, 50, 32},
        {"non-PCM holding what it claims", 20, WAVE_FORMAT_ADPCM, 2, 20, 2},
        {"a bare 14-byte header", 14, WAVE_FORMAT_ALAW, 0, 18, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        BYTE abHeld[64];
        std::memset(abHeld, 0xEE, sizeof(abHeld));
        abHeld[0] = (BYTE)c.wTag;
        abHeld[1] = (BYTE)(c.wTag >> 8);
        abHeld[16] = (BYTE)c.cbSizeField;
        abHeld[17] = (BYTE)(c.cbSizeField >> 8);
        // Only cbHeld bytes are handed over, as a chunk of that size would.
        std::vector<BYTE> held(abHeld, abHeld + c.cbHeld);
        WAVEFORMATEX* pwfx = NewFormatRecord(held.data(), (DWORD)held.size());
        ASSERT_NE(pwfx, nullptr);
        EXPECT_EQ(pwfx->cbSize, c.cbSize);
        EXPECT_EQ(GetWaveFormatSize(pwfx), c.cbRecord);
        const BYTE* p = reinterpret_cast<const BYTE*>(pwfx);
        for (DWORD i = c.cbHeld; i < c.cbRecord; i++)
            if (i != 16 && i != 17)
                EXPECT_EQ(p[i], 0) << "byte " << i;
        delete[] reinterpret_cast<BYTE*>(pwfx);
    }
}
