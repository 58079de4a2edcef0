// From a Play call to its first sample in the output: SDL's disk driver
// captures what the mixer hands to the device, and each click's place in
// the capture is compared with the moment its Play was called and with
// when its block was handed over. The latency should be the same for every
// hit, not rounded to the block; what the device adds after the handover
// is not counted. At each mix rate the output runs at: 22,050, 44,100 (what
// the disk driver gets, as it states no rate of its own) and 48,000 Hz.
#include "platform/dsound/DSoundApi.h"
#include "platform/dsound/SoundDevice.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

int64_t NowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

std::vector<short> ReadCapture(const std::string& strPath)
{
    std::vector<short> samples;
    FILE* f = std::fopen(strPath.c_str(), "rb");
    if (!f)
        return samples;
    short buf[4096];
    size_t n;
    while ((n = std::fread(buf, 2, 4096, f)) > 0)
        samples.insert(samples.end(), buf, buf + n);
    std::fclose(f);
    return samples;
}

void BM_PlayToOutputLatency(benchmark::State& state)
{
    std::string strCapture = std::string(P_tmpdir) + "/taktwerk-latency-" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", strCapture.c_str(), 1);
    std::vector<double> latencies;
    for (auto _ : state) {
        IDirectSound* pDS = nullptr;
        if (FAILED(MixerDirectSoundCreate(nullptr, &pDS, nullptr))) {
            state.SkipWithError("no disk audio device");
            return;
        }
        auto* pDevice = static_cast<CSoundDevice*>(pDS);
        pDevice->SetPrimaryRate((DWORD)state.range(0));
        WAVEFORMATEX wfx = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
        DSBUFFERDESC desc = {sizeof(DSBUFFERDESC), DSBCAPS_STATIC, 400, 0, &wfx};
        IDirectSoundBuffer* pClick = nullptr;
        pDS->CreateSoundBuffer(&desc, &pClick, nullptr);
        void* pv;
        DWORD cb;
        pClick->Lock(0, 400, &pv, &cb, nullptr, nullptr, 0);
        ((short*)pv)[0] = 30000;
        pClick->Unlock(pv, cb, nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        // When each block was handed to the device: a watcher sees the
        // mixer's rendered count move.
        std::vector<std::pair<uint64_t, int64_t>> handovers;
        std::atomic<bool> bWatch{true};
        std::thread watcher([&]() {
            uint64_t nLast = pDevice->GetMixer().GetRenderedFrames();
            while (bWatch.load()) {
                uint64_t n = pDevice->GetMixer().GetRenderedFrames();
                if (n != nLast) {
                    handovers.emplace_back(n, NowNs());
                    nLast = n;
                }
            }
        });
        std::vector<int64_t> calls;
        unsigned nSeed = 12345;
        for (int nHit = 0; nHit < 30; nHit++) {
            nSeed = nSeed * 1103515245 + 12345;
            std::this_thread::sleep_for(std::chrono::microseconds(40000 + (nSeed >> 8) % 50000));
            calls.push_back(NowNs());
            pClick->Play(0, 0, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        bWatch = false;
        watcher.join();
        DWORD nRate = pDevice->GetRate();
        pClick->Release();
        pDS->Release();

        std::vector<short> capture = ReadCapture(strCapture);
        std::vector<size_t> clicks;
        // A click's first frame: above the mixed rate it spans more than one.
        for (size_t i = 0; i < capture.size(); i += 2)
            if (capture[i] > 15000 && (i < 2 || capture[i - 2] <= 15000))
                clicks.push_back(i / 2);
        if (clicks.size() != calls.size()) {
            state.SkipWithError("the capture does not hold every click");
            return;
        }
        // A click at frame p leaves with the block that ends after it, and
        // sounds (p - block start) / rate after that block begins to play.
        for (size_t i = 0; i < clicks.size(); i++) {
            auto it = std::upper_bound(handovers.begin(), handovers.end(), std::make_pair((uint64_t)clicks[i], INT64_MAX));
            if (it == handovers.begin() || it == handovers.end())
                continue;
            uint64_t nBlockStart = std::prev(it)->first;
            double dOut = it->second + (double)(clicks[i] - nBlockStart) * 1e9 / nRate;
            latencies.push_back((dOut - calls[i]) / 1e6);
        }
    }
    unlink(strCapture.c_str());
    auto [pMin, pMax] = std::minmax_element(latencies.begin(), latencies.end());
    double dSum = 0;
    for (double d : latencies)
        dSum += d;
    state.counters["latency_ms_mean"] = dSum / latencies.size();
    state.counters["latency_ms_min"] = *pMin;
    state.counters["latency_ms_max"] = *pMax;
    state.counters["hits"] = (double)latencies.size();
}
BENCHMARK(BM_PlayToOutputLatency)
    ->ArgName("rate")
    ->Arg(22050)
    ->Arg(44100)
    ->Arg(48000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
