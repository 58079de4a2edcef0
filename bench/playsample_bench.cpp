// The cost of one trigger: the twenty built-in drums with four voices each,
// hit in turn as the sequencer does, on the offline device and on a real
// SDL device (the dummy driver, whose audio thread drains the commands).
#include "platform/dsound/DSoundApi.h"
#include "platform/resources/Resources.h"
#include "sound/BuiltInSamples.h"
#include "sound/DirectSoundEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

int g_nWindow;

HRESULT CreateOffline(const GUID*, IDirectSound** ppDS, void*)
{
    return MixerDirectSoundCreateOffline(22050, ppDS);
}

void LoadDrums(CDirectSoundEngine& engine)
{
    WAVEFORMATEX wfx = {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    engine.Initialize(nullptr, reinterpret_cast<HWND>(&g_nWindow), &wfx, 0);
    for (int n = 0; n < BUILTIN_SAMPLE_COUNT; n++)
        engine.LoadSampleResource(engine.AllocSample(), GetModuleInstance(), g_aBuiltInSamples[n].pszResource, 4, 0);
    engine.EnableDevice(TRUE);
}

void BM_PlaySampleOffline(benchmark::State& state)
{
    CDirectSoundEngine engine(&CreateOffline, nullptr);
    LoadDrums(engine);
    std::vector<short> out(512 * 2);
    int n = 0;
    for (auto _ : state) {
        engine.PlaySample(n % BUILTIN_SAMPLE_COUNT, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
        if (++n % 256 == 0) {
            // The audio thread's share: apply the commands and mix a block.
            state.PauseTiming();
            MixerDirectSoundRenderOffline(engine.GetDirectSound(), out.data(), 512);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PlaySampleOffline);

// Triggers on the SDL dummy device, with the given pan, volume and frequency.
void PlaySampleSdl(benchmark::State& state, long lPan, long lVolume, DWORD dwFrequency)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    CDirectSoundEngine engine(&MixerDirectSoundCreate, &MixerDirectSoundEnumerate);
    LoadDrums(engine);
    if (!engine.IsDeviceEnabled()) {
        state.SkipWithError("no SDL device");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        engine.PlaySample(n % BUILTIN_SAMPLE_COUNT, 0, lPan, lVolume, dwFrequency, FALSE);
        n++;
    }
}

// With a volume, a pan and a frequency given, as a preview does.
void BM_PlaySampleSdlWithProperties(benchmark::State& state)
{
    PlaySampleSdl(state, -1000, -600, 22050);
}
BENCHMARK(BM_PlaySampleSdlWithProperties);

void BM_PlaySampleSdl(benchmark::State& state)
{
    PlaySampleSdl(state, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED);
}
BENCHMARK(BM_PlaySampleSdl);

// Opening the output at 44,100 or 48,000 Hz converts the twenty drums from
// their 22,050 Hz once: what that adds to the start.
void BM_ConvertDrumsOnOpen(benchmark::State& state)
{
    for (auto _ : state) {
        CDirectSoundEngine engine(&CreateOffline, nullptr);
        WAVEFORMATEX wfx = {WAVE_FORMAT_PCM, 2, (DWORD)state.range(0), (DWORD)state.range(0) * 4, 4, 16, 0};
        engine.Initialize(nullptr, reinterpret_cast<HWND>(&g_nWindow), &wfx, 0);
        for (int n = 0; n < BUILTIN_SAMPLE_COUNT; n++)
            engine.LoadSampleResource(engine.AllocSample(), GetModuleInstance(), g_aBuiltInSamples[n].pszResource, 4,
                                      0);
        engine.EnableDevice(TRUE);
        benchmark::DoNotOptimize(engine.m_pSample[0]->pMix);
    }
}
BENCHMARK(BM_ConvertDrumsOnOpen)->ArgName("rate")->Arg(22050)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

} // namespace
