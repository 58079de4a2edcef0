// A user's wave file made into a row's sound: at its own rate (up to
// 96 kHz) and depth, at its true pitch; too long, damaged and unreadable files refused; the
// row's name.
#include "CodecTestFiles.h"
#include "RiffBytes.h"
#include "sound/RowSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

using namespace wavetest;

namespace {

void WriteFile(const std::string& strPath, const Bytes& bytes)
{
    std::ofstream(strPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A sine of dHz for dSeconds as nBits PCM (8, 16 or 24) or 32-bit float,
// the same on every channel.
Bytes Sine(double dHz, double dSeconds, DWORD dwRate, WORD wChannels, WORD wBits)
{
    Bytes b;
    DWORD nFrames = (DWORD)(dSeconds * dwRate);
    for (DWORD i = 0; i < nFrames; i++) {
        double v = 0.5 * std::sin(2 * M_PI * dHz * i / dwRate);
        for (WORD c = 0; c < wChannels; c++) {
            if (wBits == 8) {
                b.push_back((BYTE)(128 + (int)(v * 127)));
            } else if (wBits == 32) {
                float f = (float)v;
                DWORD d;
                std::memcpy(&d, &f, 4);
                AppendLE(b, d, 4);
            } else
                AppendLE(b, (DWORD)(int)(v * (wBits == 16 ? 32767 : 8388607)), wBits / 8);
        }
    }
    return b;
}

// 32 bits are float.
Bytes WaveImage(DWORD dwRate, WORD wChannels, WORD wBits, const Bytes& data, const Bytes& info = Bytes())
{
    Bytes fmt = FmtPcm(wChannels, dwRate, wBits, wBits == 32);
    if (wBits == 32)
        fmt[8] = WAVE_FORMAT_IEEE_FLOAT;
    return Riff("WAVE", Cat({fmt, Chunk("data", data), info}));
}

struct Parsed
{
    WORD wTag, wChannels, wBits;
    DWORD dwRate;
    std::vector<short> samples;
};

// The row image is a plain header (a 16-byte "fmt ", 18 for float) and the
// data; the samples come back on the 16-bit scale.
Parsed ParseRowImage(const Bytes& image)
{
    Parsed p = {};
    EXPECT_GE(image.size(), 44u);
    if (image.size() < 44)
        return p;
    EXPECT_EQ(std::memcmp(image.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(image.data() + 8, "WAVEfmt ", 8), 0);
    DWORD cbFmt = 0;
    std::memcpy(&cbFmt, &image[16], 4);
    std::memcpy(&p.wTag, &image[20], 2);
    std::memcpy(&p.wChannels, &image[22], 2);
    std::memcpy(&p.dwRate, &image[24], 4);
    std::memcpy(&p.wBits, &image[34], 2);
    EXPECT_EQ(cbFmt, p.wTag == WAVE_FORMAT_PCM ? 16u : 18u);
    const size_t at = 20 + cbFmt;
    DWORD cbData = 0;
    std::memcpy(&cbData, &image[at + 4], 4);
    EXPECT_EQ(std::memcmp(&image[at], "data", 4), 0);
    EXPECT_LE(at + 8 + cbData, image.size());
    const BYTE* pData = &image[at + 8];
    const DWORD cbSample = p.wBits / 8;
    for (DWORD i = 0; cbSample && i + cbSample <= cbData; i += cbSample) {
        if (p.wBits == 16) {
            short s;
            std::memcpy(&s, pData + i, 2);
            p.samples.push_back(s);
        } else if (p.wBits == 24) {
            int v = (pData[i] | pData[i + 1] << 8 | (signed char)pData[i + 2] << 16);
            p.samples.push_back((short)(v >> 8));
        } else {
            float f;
            std::memcpy(&f, pData + i, 4);
            p.samples.push_back((short)std::lrint(f * 32767));
        }
    }
    return p;
}

// Cycles per second of channel 0, from its first to its last rising
// crossing, with a little hysteresis so codec noise around zero does not
// count and padding at the end does not matter.
double Pitch(const Parsed& p)
{
    int nCross = 0;
    size_t nFirst = 0, nLast = 0;
    bool bLow = false;
    size_t nFrames = p.samples.size() / p.wChannels;
    for (size_t i = 0; i < nFrames; i++) {
        short s = p.samples[i * p.wChannels];
        if (s < -2000)
            bLow = true;
        else if (s > 2000 && bLow) {
            bLow = false;
            if (!nCross++)
                nFirst = i;
            nLast = i;
        }
    }
    return nCross > 1 ? (nCross - 1) * (double)p.dwRate / (nLast - nFirst) : 0.0;
}

class RowSoundTest : public ::testing::Test
{
protected:
    std::string Put(const char* pszName, const Bytes& bytes)
    {
        std::string strPath = m_dir / pszName;
        WriteFile(strPath, bytes);
        return strPath;
    }
    CScratchDir m_dir;
};

TEST_F(RowSoundTest, TheSoundKeepsItsRateAndDepthAtItsTruePitch)
{
    // Rates up to 96 kHz stay; more bits than 16 keep 24; float stays float;
    // 8 bits become 16; more channels than two become stereo.
    struct Case
    {
        DWORD dwRate;
        WORD wChannels;
        WORD wBits;
        DWORD dwRowRate;
        WORD wRowBits;
        WORD wRowChannels;
    } cases[] = {
        {48000, 1, 16, 48000, 16, 1}, {96000, 2, 16, 96000, 16, 2}, {11025, 1, 8, 11025, 16, 1},
        {44100, 2, 24, 44100, 24, 2}, {22050, 1, 16, 22050, 16, 1}, {8000, 6, 16, 8000, 16, 2},
        {192000, 2, 24, 96000, 24, 2}, {48000, 1, 32, 48000, 32, 1}, {176400, 1, 32, 96000, 32, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dwRate << " Hz " << c.wBits << " bits " << c.wChannels << " ch");
        std::string strPath = Put("tone.wav", WaveImage(c.dwRate, c.wChannels, c.wBits,
                                                          Sine(441, 1.0, c.dwRate, c.wChannels, c.wBits)));
        RowSound sound;
        std::string strError;
        ASSERT_EQ(MakeRowSound(strPath.c_str(), sound, strError), ROWSOUND_OK) << strError;
        Parsed p = ParseRowImage(sound.image);
        EXPECT_EQ(p.wTag, c.wRowBits == 32 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM);
        EXPECT_EQ(p.dwRate, c.dwRowRate);
        EXPECT_EQ(p.wBits, c.wRowBits);
        EXPECT_EQ(p.wChannels, c.wRowChannels);
        EXPECT_NEAR((double)p.samples.size() / p.wChannels, (double)c.dwRowRate, 64.0);
        EXPECT_NEAR(Pitch(p), 441.0, 3.0);
    }
}

TEST_F(RowSoundTest, CompressedFilesAreDecoded)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox makes the compressed files";
    std::string strTone = Put("tone.wav", WaveImage(44100, 1, 16, Sine(441, 1.0, 44100, 1, 16)));
    for (const char* pszEncoding : {"ima-adpcm", "ms-adpcm", "u-law", "gsm-full-rate"}) {
        SCOPED_TRACE(pszEncoding);
        std::string strOut = m_dir / "packed.wav";
        std::string strOptions = std::string("-e ") + pszEncoding;
        if (std::string(pszEncoding) == "gsm-full-rate")
            strOptions += " -r 8000";
        ASSERT_TRUE(SoxConvert(strTone, strOptions, strOut));
        RowSound sound;
        std::string strError;
        ASSERT_EQ(MakeRowSound(strOut.c_str(), sound, strError), ROWSOUND_OK) << strError;
        Parsed p = ParseRowImage(sound.image);
        EXPECT_EQ(p.dwRate, std::string(pszEncoding) == "gsm-full-rate" ? 8000u : 44100u);
        EXPECT_EQ(p.wBits, 16);
        EXPECT_NEAR(Pitch(p), 441.0, 5.0);
    }
}

TEST_F(RowSoundTest, LongerThanTwoSecondsIsRefused)
{
    struct Case
    {
        double dSeconds;
        int nResult;
    } cases[] = {{3.0, ROWSOUND_TOO_LONG}, {2.01, ROWSOUND_TOO_LONG}, {2.0, ROWSOUND_OK}, {0.01, ROWSOUND_OK}};
    // Seconds count at the source's rate, and a source above 96 kHz that
    // fits still fits once resampled.
    for (DWORD dwRate : {48000u, 192000u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.dSeconds << " s at " << dwRate << " Hz");
            std::string strPath = Put("long.wav", WaveImage(dwRate, 1, 16, Sine(441, c.dSeconds, dwRate, 1, 16)));
            RowSound sound;
            sound.strName = "untouched";
            std::string strError;
            EXPECT_EQ(MakeRowSound(strPath.c_str(), sound, strError), c.nResult);
            if (c.nResult != ROWSOUND_OK) {
                EXPECT_TRUE(sound.image.empty());
                EXPECT_EQ(sound.strName, "untouched");
            } else {
                EXPECT_LE((double)ParseRowImage(sound.image).samples.size(), 2.0 * std::min(dwRate, 96000u));
            }
        }
    }
}

TEST_F(RowSoundTest, FilesThatCannotBeReadSayWhy)
{
    Bytes good = WaveImage(22050, 1, 16, Sine(441, 0.5, 22050, 1, 16));
    Bytes cut(good.begin(), good.begin() + 30);
    Bytes odd = Riff("WAVE", Cat({FmtPcm(1, 22050, 16), Chunk("data", Bytes())}));
    Bytes unknown = good;
    unknown[20] = 0x34; // a format tag no codec knows
    unknown[21] = 0x12;
    struct Case
    {
        const char* pszName;
        Bytes bytes;
        const char* pszWhy;
    } cases[] = {
        {"text.wav", Text("just some words"), "not a wave file"},
        {"cut.wav", cut, "not a wave file"},
        {"empty.wav", Bytes(), "empty"},
        {"silent.wav", odd, "wave file"},
        {"unknown.wav", unknown, "cannot convert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::string strPath = Put(c.pszName, c.bytes);
        RowSound sound;
        std::string strError;
        EXPECT_EQ(MakeRowSound(strPath.c_str(), sound, strError), ROWSOUND_FAILED);
        EXPECT_NE(strError.find(c.pszWhy), std::string::npos) << strError;
        EXPECT_TRUE(sound.image.empty());
    }
    RowSound sound;
    std::string strError;
    EXPECT_EQ(MakeRowSound((m_dir / "missing.wav").c_str(), sound, strError), ROWSOUND_FAILED);
    EXPECT_NE(strError.find("cannot be opened"), std::string::npos) << strError;
    EXPECT_EQ(MakeRowSound((m_dir / "").c_str(), sound, strError), ROWSOUND_FAILED);
    EXPECT_NE(strError.find("not a file"), std::string::npos) << strError;
}

TEST_F(RowSoundTest, TheRowIsNamedByTheTitleOrTheFileName)
{
    struct Case
    {
        const char* pszTitle;
        std::string strPath;
        std::string strName;
    } cases[] = {
        {"Big Kick", "/x/kick.wav", "Big Kick"},
        {nullptr, "/x/kick.wav", "kick"},
        {"", "/x/snare.2.WAV", "snare.2"},
        {"   ", "/x/.hidden", ".hidden"},
        {nullptr, "noext", "noext"},
        {"Tab\there\r\n", "/x/a.wav", "Tab here"},
        {"Caf\xE9", "/x/a.wav", "Caf\xC3\xA9"},
        {"Caf\xC3\xA9", "/x/a.wav", "Caf\xC3\xA9"},
        {nullptr, "/x/" + std::string(80, 'k') + ".wav", std::string(64, 'k')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strPath);
        EXPECT_EQ(MakeRowName(c.pszTitle, c.strPath.c_str()), c.strName);
    }
    // A long title is cut at a character boundary and still fits.
    std::string strLong;
    for (int i = 0; i < 40; i++)
        strLong += "\xC3\xA9";
    std::string strName = MakeRowName(strLong.c_str(), "/x/a.wav");
    EXPECT_EQ(strName.size(), 64u);
    EXPECT_EQ(strName, strLong.substr(0, 64));
    std::string strOdd = MakeRowName(("x" + strLong).c_str(), "/x/a.wav");
    EXPECT_EQ(strOdd.size(), 63u);
}

TEST_F(RowSoundTest, TheTitleComesFromTheFile)
{
    Bytes info = List("INFO", Chunk("INAM", Text(std::string("Big Kick\0", 9))));
    std::string strPath = Put("kick.wav", WaveImage(22050, 1, 16, Sine(100, 0.2, 22050, 1, 16), info));
    RowSound sound;
    std::string strError;
    ASSERT_EQ(MakeRowSound(strPath.c_str(), sound, strError), ROWSOUND_OK) << strError;
    EXPECT_EQ(sound.strName, "Big Kick");
    strPath = Put("Snare Hit.wav", WaveImage(22050, 1, 16, Sine(100, 0.2, 22050, 1, 16)));
    ASSERT_EQ(MakeRowSound(strPath.c_str(), sound, strError), ROWSOUND_OK) << strError;
    EXPECT_EQ(sound.strName, "Snare Hit");
}

} // namespace
