// The render at the rate asked for: a 22,050 Hz export of 22,050 Hz sounds
// is the same to the bit as the program made it before it mixed at other
// rates (the hashes below were taken from that program's output).
#include "TestFiles.h"
#include "model/PatternFile.h"
#include "model/PatternRender.h"
#include "sound/BuiltInSamples.h"
#include "wave/WaveFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint64_t Fnv1a(const void* p, size_t cb)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < cb; i++) {
        h ^= static_cast<const unsigned char*>(p)[i];
        h *= 1099511628211ull;
    }
    return h;
}

void PutLe(std::vector<BYTE>& v, uint32_t n, int cb)
{
    for (int i = 0; i < cb; i++)
        v.push_back((BYTE)(n >> (8 * i)));
}

// A RIFF/WAVE of 16-bit PCM samples.
std::vector<BYTE> Wave16(DWORD nRate, WORD nChannels, const std::vector<short>& samples)
{
    std::vector<BYTE> v = {'R', 'I', 'F', 'F'};
    const uint32_t cbData = (uint32_t)samples.size() * 2;
    PutLe(v, 36 + cbData, 4);
    for (char c : std::string("WAVEfmt "))
        v.push_back((BYTE)c);
    PutLe(v, 16, 4);
    PutLe(v, 1, 2);
    PutLe(v, nChannels, 2);
    PutLe(v, nRate, 4);
    PutLe(v, nRate * nChannels * 2, 4);
    PutLe(v, nChannels * 2, 2);
    PutLe(v, 16, 2);
    for (char c : std::string("data"))
        v.push_back((BYTE)c);
    PutLe(v, cbData, 4);
    for (short s : samples)
        PutLe(v, (uint16_t)s, 2);
    return v;
}

// The bytes of the file's "data" chunk.
std::vector<BYTE> DataChunk(const std::vector<unsigned char>& file)
{
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t cb = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | (uint32_t)file[at + 7] << 24;
        if (std::memcmp(&file[at], "data", 4) == 0 && at + 8 + cb <= file.size())
            return std::vector<BYTE>(file.begin() + at + 8, file.begin() + at + 8 + cb);
        at += 8 + cb + (cb & 1);
    }
    return {};
}

// Every built-in drum, most rows hitting, some at once loud enough for the
// limiter to act, levels and pans of every kind, and two rows with the
// user's own sound at 22,050 Hz (a stereo chirp and a mono burst).
PatternData MixedPattern()
{
    PatternData data;
    data.nBars = 2;
    data.nStepPeriod = 137;
    data.nSpeedDivisor = 1;
    for (int r = 0; r < ROW_COUNT; r++) {
        data.rows[r].strName = g_aBuiltInSamples[r].pszName;
        data.rows[r].strResource = g_aBuiltInSamples[r].pszResource;
        data.rows[r].nVolumePos = 1 + r % 4;
        data.rows[r].nPanPos = r % 5;
        for (int s = 0; s < 16; s++)
            data.nGrid[r][s] = (s * 7 + r * 3) % 5 == 0 || s == 0;
    }
    std::vector<short> chirp;
    for (int i = 0; i < 9000; i++) {
        double t = i / 22050.0;
        double v = std::sin(2 * M_PI * (300 + 4000 * t) * t) * std::exp(-3 * t);
        chirp.push_back((short)std::lrint(20000 * v));
        chirp.push_back((short)std::lrint(-12000 * v));
    }
    data.rows[3].strResource.clear();
    data.rows[3].waveImage = Wave16(22050, 2, chirp);
    std::vector<short> burst;
    uint32_t x = 12345;
    for (int i = 0; i < 3000; i++) {
        x = x * 1103515245 + 12345;
        burst.push_back((short)((int)(x >> 16) % 30000 * (3000 - i) / 3000));
    }
    data.rows[11].strResource.clear();
    data.rows[11].waveImage = Wave16(22050, 1, burst);
    return data;
}

} // namespace

TEST(RenderRate, A22050ExportOf22050SoundsIsBitIdenticalToBefore)
{
    const PatternData data = MixedPattern();
    std::vector<short> pass;
    std::string strError;
    ASSERT_TRUE(RenderPatternPass(data, BUILTIN_SAMPLE_RATE, pass, strError)) << strError;
    EXPECT_EQ(pass.size(), 2u * 48334);
    int nPeak = 0;
    for (short v : pass)
        nPeak = std::max(nPeak, std::abs((int)v));
    EXPECT_EQ(nPeak, 30801) << "the limiter acts on the loudest steps";
    EXPECT_EQ(Fnv1a(pass.data(), pass.size() * 2), 0x7944632ec2f870daull) << std::hex << Fnv1a(pass.data(), pass.size() * 2);

    testsupport::CScratchDir dir("renderrate");
    const std::string strPath = dir / "two loops.wav";
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, 22050, 16, 2);
    ExportRequest request;
    request.pData = &data;
    request.pszPath = strPath.c_str();
    request.pwfxOut = &wfx;
    request.nLoops = 2;
    ASSERT_TRUE(ExportPattern(request, strError)) << strError;
    std::vector<BYTE> bytes = DataChunk(testsupport::Slurp(strPath));
    EXPECT_EQ(bytes.size(), 2u * 48334 * 4);
    EXPECT_EQ(Fnv1a(bytes.data(), bytes.size()), 0x4396f7ee7a154a77ull) << std::hex << Fnv1a(bytes.data(), bytes.size());
}
