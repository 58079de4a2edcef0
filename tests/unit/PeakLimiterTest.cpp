// The mix bus's limiter, on the mixer's offline device with a real drum:
// what fits passes bit for bit, a pile of hits stays below full scale with
// its edges rounded, not cut.
#include "platform/dsound/DSoundApi.h"
#include "platform/dsound/PeakLimiter.h"
#include "platform/resources/Resources.h"
#include "wave/DataBlock.h"
#include "wave/Wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<short> LoadDrum(const char* pszResource)
{
    CWave wave(1, nullptr);
    EXPECT_TRUE(wave.LoadFromBlock(new CResourceBlock(GetModuleInstance(), pszResource, RT_WAVE), TRUE));
    std::vector<short> samples(wave.m_cbData / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), wave.m_pData, samples.size() * 2);
    return samples;
}

// nHits voices of the same drum, started on the same frame; the mix of
// nFrames frames comes back.
std::vector<short> RenderStack(const std::vector<short>& drum, int nHits, DWORD nFrames)
{
    IDirectSound* pDS = nullptr;
    EXPECT_EQ(MixerDirectSoundCreateOffline(22050, &pDS), DS_OK);
    WAVEFORMATEX wfx = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    std::vector<IDirectSoundBuffer*> buffers;
    for (int i = 0; i < nHits; i++) {
        DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME, (DWORD)drum.size() * 2, 0,
                             &wfx};
        IDirectSoundBuffer* p = nullptr;
        EXPECT_EQ(pDS->CreateSoundBuffer(&desc, &p, nullptr), DS_OK);
        void* pv;
        DWORD cb;
        p->Lock(0, desc.dwBufferBytes, &pv, &cb, nullptr, nullptr, 0);
        std::memcpy(pv, drum.data(), cb);
        p->Unlock(pv, cb, nullptr, 0);
        buffers.push_back(p);
    }
    std::vector<short> out(nFrames * 2);
    MixerDirectSoundRenderOffline(pDS, out.data(), 100); // start off the block edge
    for (IDirectSoundBuffer* p : buffers)
        p->Play(0, 0, 0);
    MixerDirectSoundRenderOffline(pDS, out.data(), nFrames);
    for (IDirectSoundBuffer* p : buffers)
        p->Release();
    pDS->Release();
    return out;
}

// Every built-in drum, the loudest included, fits under the threshold.
const char* const kDrums[] = {"DANCEKIK", "ROCKSNARE", "HICRASH", "ROCKTOM3", "FINGERSNAP", "METALKIK"};

} // namespace

TEST(PeakLimiter, ASingleHitPassesBitForBit)
{
    for (const char* pszDrum : kDrums) {
        SCOPED_TRACE(pszDrum);
        std::vector<short> drum = LoadDrum(pszDrum);
        ASSERT_FALSE(drum.empty());
        std::vector<short> out = RenderStack(drum, 1, (DWORD)drum.size() + 64);
        for (size_t i = 0; i < drum.size(); i++) {
            ASSERT_EQ(out[2 * i], drum[i]) << "frame " << i;
            ASSERT_EQ(out[2 * i + 1], drum[i]) << "frame " << i;
        }
        for (size_t i = drum.size() * 2; i < out.size(); i++)
            ASSERT_EQ(out[i], 0);
    }
}

TEST(PeakLimiter, TwentyCoincidingHitsStayBelowFullScaleWithoutFlatTops)
{
    for (const char* pszDrum : {"DANCEKIK", "ROCKSNARE"}) {
        SCOPED_TRACE(pszDrum);
        std::vector<short> drum = LoadDrum(pszDrum);
        std::vector<short> out = RenderStack(drum, 20, (DWORD)drum.size());
        int nPeak = 0, nFullScale = 0, nLongestRun = 0, nRun = 0;
        for (size_t i = 0; i < out.size(); i += 2) {
            int v = std::abs((int)out[i]);
            nPeak = std::max(nPeak, v);
            nFullScale += v >= 32767;
            // Equal neighbours near the top are what a hard clip leaves.
            nRun = (v > CPeakLimiter::kThreshold - 1500 && i >= 2 && out[i] == out[i - 2]) ? nRun + 1 : 0;
            nLongestRun = std::max(nLongestRun, nRun);
        }
        EXPECT_EQ(nFullScale, 0);
        EXPECT_LE(nPeak, (int)CPeakLimiter::kThreshold + 1);
        EXPECT_GT(nPeak, (int)CPeakLimiter::kThreshold - 200) << "the pile is loud, only not clipped";
        EXPECT_LE(nLongestRun, 1) << "a flat top";
    }
}
