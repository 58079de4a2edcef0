// The mixer's cost per voice and frame: 80 voices (20 samples x 4) on the
// offline device at 22,050, 44,100 and 48,000 Hz stereo, each with a volume
// and a pan. Each rate twice: every voice at a frequency other than its
// buffer's own, so it is resampled, and every voice at the mix rate, as the
// drums play once they are converted at load.
#include "platform/dsound/DSoundApi.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const int kSamples = 20;
const int kVoicesPerSample = 4;
const DWORD kBlock = 1024;

struct Rig
{
    IDirectSound* pDS = nullptr;
    std::vector<IDirectSoundBuffer*> voices;

    Rig(DWORD nRate, bool bResampled)
    {
        MixerDirectSoundCreateOffline(nRate, &pDS);
        WAVEFORMATEX wfx = {WAVE_FORMAT_PCM, 1, nRate, nRate * 2, 2, 16, 0};
        for (int s = 0; s < kSamples; s++) {
            DWORD cb = (DWORD)((8000 + 600 * s) * (uint64_t)nRate / 22050) * 2;
            DSBUFFERDESC desc = {sizeof(DSBUFFERDESC),
                                 DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_STATIC, cb, 0,
                                 &wfx};
            IDirectSoundBuffer* p = nullptr;
            pDS->CreateSoundBuffer(&desc, &p, nullptr);
            void* pv;
            DWORD cbLocked;
            p->Lock(0, cb, &pv, &cbLocked, nullptr, nullptr, 0);
            for (DWORD i = 0; i < cbLocked / 2; i++)
                ((short*)pv)[i] = (short)(8000 * std::sin(i * 0.05 * (s + 1)));
            p->Unlock(pv, cbLocked, nullptr, 0);
            voices.push_back(p);
            for (int d = 1; d < kVoicesPerSample; d++) {
                IDirectSoundBuffer* pDup = nullptr;
                pDS->DuplicateSoundBuffer(p, &pDup);
                voices.push_back(pDup);
            }
        }
        int n = 0;
        for (IDirectSoundBuffer* p : voices) {
            p->SetVolume(-600 - 10 * n);
            p->SetPan(-3000 + 75 * n);
            if (bResampled)
                p->SetFrequency((DWORD)((19000 + 97 * n) * (uint64_t)nRate / 22050));
            p->SetCurrentPosition((DWORD)(n * 2 % 1000) * 2);
            p->Play(0, 0, DSBPLAY_LOOPING);
            n++;
        }
    }
    ~Rig()
    {
        for (IDirectSoundBuffer* p : voices)
            p->Release();
        pDS->Release();
    }
};

void BM_Mix80Voices(benchmark::State& state)
{
    Rig rig((DWORD)state.range(0), state.range(1) != 0);
    std::vector<short> out(kBlock * 2);
    for (auto _ : state) {
        MixerDirectSoundRenderOffline(rig.pDS, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    double nVoiceFrames = (double)state.iterations() * kBlock * rig.voices.size();
    state.counters["ns_per_voice_frame"] =
        benchmark::Counter(nVoiceFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["voices"] = (double)rig.voices.size();
}
BENCHMARK(BM_Mix80Voices)
    ->ArgNames({"rate", "resampled"})
    ->ArgsProduct({{22050, 44100, 48000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

// The yardstick: a plain gain and pan loop over 80 voices with no
// resampling, no bounds and no conversion, kept scalar as plain -O2 code
// comes out.
__attribute__((optimize("no-tree-vectorize"))) void BM_PlainGainPanLoop(benchmark::State& state)
{
    const int nVoices = kSamples * kVoicesPerSample;
    std::vector<std::vector<short>> data(nVoices, std::vector<short>(kBlock));
    for (int v = 0; v < nVoices; v++)
        for (DWORD i = 0; i < kBlock; i++)
            data[v][i] = (short)(i * (v + 1));
    std::vector<float> acc(kBlock * 2);
    for (auto _ : state) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int v = 0; v < nVoices; v++) {
            float gl = 0.5f + v * 0.001f, gr = 0.4f + v * 0.001f;
            const short* p = data[v].data();
            for (DWORD i = 0; i < kBlock; i++) {
                acc[2 * i] += p[i] * gl;
                acc[2 * i + 1] += p[i] * gr;
            }
        }
        benchmark::DoNotOptimize(acc.data());
    }
    state.counters["ns_per_voice_frame"] = benchmark::Counter((double)state.iterations() * kBlock * nVoices,
                                                              benchmark::Counter::kIsRate |
                                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainGainPanLoop)->Unit(benchmark::kMicrosecond);

} // namespace
