// Opening the output at a rate of its own converts the loaded samples to it,
// several at once: each must come out as it does converted alone.
#include "EngineTestSupport.h"
#include "platform/resources/Resources.h"
#include "sound/BuiltInSamples.h"

#include <cstring>
#include <vector>

using namespace enginetest;

namespace {

// The twenty drums, a ramp already at nRate and a streamed ramp, into pEngine.
void LoadMixedSet(CDirectSoundEngine& engine, DWORD nRate, std::vector<short>& ramp, std::vector<BYTE>& streamImage)
{
    for (const BuiltInSample& sample : g_aBuiltInSamples)
        ASSERT_EQ(engine.LoadSampleResource(engine.AllocSample(), GetModuleInstance(), sample.pszResource, 4, 0), LOAD_OK);
    WAVEFORMATEX wfx = Pcm16(1, nRate);
    ASSERT_EQ(engine.LoadSampleData(engine.AllocSample(), FALSE, &wfx, ramp.data(), (DWORD)ramp.size() * 2, 4, 0), LOAD_OK);
    ASSERT_EQ(engine.LoadSampleData(engine.AllocSample(), TRUE, nullptr, streamImage.data(), (DWORD)streamImage.size(), 1, 0),
              LOAD_OK);
}

// A mono 16-bit 22,050 Hz wave file image of a ramp.
std::vector<BYTE> RampImage(int nFrames)
{
    std::vector<BYTE> image(44 + 2 * nFrames);
    auto put32 = [&](size_t at, DWORD v) { for (int i = 0; i < 4; i++) image[at + i] = (BYTE)(v >> (8 * i)); };
    auto put16 = [&](size_t at, WORD v) { image[at] = (BYTE)v; image[at + 1] = (BYTE)(v >> 8); };
    std::memcpy(&image[0], "RIFF", 4);
    put32(4, (DWORD)image.size() - 8);
    std::memcpy(&image[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, WAVE_FORMAT_PCM);
    put16(22, 1);
    put32(24, 22050);
    put32(28, 44100);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(&image[36], "data", 4);
    put32(40, 2 * nFrames);
    for (int i = 0; i < nFrames; i++)
        put16(44 + 2 * i, (WORD)(i * 7));
    return image;
}

} // namespace

TEST(EngineMixRate, OpeningConvertsEverySampleAsItWouldBeAlone)
{
    for (DWORD nRate : {44100u, 48000u}) {
        SCOPED_TRACE(nRate);
        WAVEFORMATEX wfx = Pcm16(2, nRate);
        std::vector<short> ramp(3000);
        for (size_t i = 0; i < ramp.size(); i++)
            ramp[i] = (short)(i * 5);
        std::vector<BYTE> streamImage = RampImage(30000);
        // Alone: the device is open before each load, which converts it there and then.
        CDirectSoundEngine alone(&CreateOffline, nullptr);
        alone.Initialize(nullptr, MainWindow(), &wfx, 0);
        alone.EnableDevice(TRUE);
        LoadMixedSet(alone, nRate, ramp, streamImage);
        // Together: everything is loaded first, and opening converts them all.
        CDirectSoundEngine together(&CreateOffline, nullptr);
        together.Initialize(nullptr, MainWindow(), &wfx, 0);
        LoadMixedSet(together, nRate, ramp, streamImage);
        together.EnableDevice(TRUE);
        ASSERT_TRUE(together.IsDeviceEnabled());
        for (int n = 0; n < BUILTIN_SAMPLE_COUNT; n++) {
            SCOPED_TRACE(g_aBuiltInSamples[n].pszResource);
            ASSERT_NE(together.m_pSample[n]->pMix, nullptr);
            ASSERT_NE(alone.m_pSample[n]->pMix, nullptr);
            EXPECT_EQ(together.m_pSample[n]->wfxMix.nSamplesPerSec, nRate);
            EXPECT_TRUE(*together.m_pSample[n]->pMix == *alone.m_pSample[n]->pMix);
            EXPECT_NE(together.m_apVoice[n][0], nullptr);
        }
        // At the mix rate already, or streamed: played as it is.
        EXPECT_EQ(together.m_pSample[BUILTIN_SAMPLE_COUNT]->pMix, nullptr);
        EXPECT_EQ(together.m_pSample[BUILTIN_SAMPLE_COUNT + 1]->pMix, nullptr);
        // Opened again at the same rate: nothing is converted anew.
        const std::vector<BYTE>* pFirst = together.m_pSample[0]->pMix;
        together.EnableDevice(FALSE);
        together.EnableDevice(TRUE);
        EXPECT_EQ(together.m_pSample[0]->pMix, pFirst);
    }
}
