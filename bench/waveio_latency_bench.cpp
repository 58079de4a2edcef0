// How long a wave takes to reach the device: from CWave::Play to the first
// output frame the device takes, and from CWave::Record to the first frame
// it captures into our buffers. Both are seen through the device position,
// which the audio callback moves; what the sound system adds after the
// callback (or before it, for capture) is not counted, so the device's own
// buffer length is reported beside the figures. Run it on the device in
// question: bench/waveio_latency.sh sets up a private PulseAudio; with
// SDL_AUDIODRIVER=disk or dummy the figures show the program's own share.
#include "wave/WaveFormat.h"
#include "wave/WaveWindows.h"
#include "platform/waveio/WaveDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Polls the device position until it moves, letting the wave windows run.
template <class F>
bool WaitForPosition(F position, Clock::time_point* pWhen)
{
    auto deadline = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < deadline) {
        if (position() > 0) {
            *pWhen = Clock::now();
            return true;
        }
        DispatchPostedMessages();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

void Report(benchmark::State& state, const std::vector<double>& ms, double dBufferMs)
{
    if (ms.empty())
        return;
    // The first open of a run also opens the sound server's stream.
    state.counters["first_ms"] = ms.front();
    std::vector<double> sorted(ms.begin() + 1, ms.end());
    if (sorted.empty())
        sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    state.counters["median_ms"] = sorted[sorted.size() / 2];
    state.counters["max_ms"] = sorted.back();
    state.counters["device_buffer_ms"] = dBufferMs;
}

// In the program the mixer keeps SDL's audio started; so does the bench,
// which then measures opening a device, not starting the sound system.
struct SdlHeld
{
    SdlHeld() { WaveDeviceAcquireSdl(); }
    ~SdlHeld() { WaveDeviceReleaseSdl(); }
};

void BM_PlayToFirstOutputFrame(benchmark::State& state)
{
    SdlHeld sdl;
    RegisterWaveWindowClasses(nullptr, nullptr);
    std::vector<int16_t> samples(22050 / 2, 1000);
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, 22050, 16, 1);
    CMemoryBlock block(samples.data(), (DWORD)samples.size() * 2, FALSE, TRUE);
    CWave wave(1, nullptr);
    wave.AttachBlock(&wfx, &block, FALSE);
    std::vector<double> ms;
    double dBufferMs = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now(), t1;
        if (wave.Play(FALSE) != MMSYSERR_NOERROR) {
            state.SkipWithError("no output device");
            return;
        }
        auto* c = static_cast<WavePlayContext*>(wave.m_pDevice);
        CWaveDevice* pDevice = WaveDeviceFromHandle(c->hWaveOut, false);
        dBufferMs = 1000.0 * pDevice->obtained.samples / pDevice->obtained.freq;
        bool bMoved = WaitForPosition(
            [&] {
                MMTIME mmt = {};
                waveOutGetPosition(c->hWaveOut, &mmt, sizeof(mmt));
                return mmt.u.cb;
            },
            &t1);
        wave.Stop();
        if (!bMoved) {
            state.SkipWithError("the device took nothing");
            return;
        }
        ms.push_back(Ms(t1 - t0));
        state.SetIterationTime((t1 - t0).count() / 1e9);
    }
    Report(state, ms, dBufferMs);
}
BENCHMARK(BM_PlayToFirstOutputFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_RecordToFirstCapturedFrame(benchmark::State& state)
{
    SdlHeld sdl;
    RegisterWaveWindowClasses(nullptr, nullptr);
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, 22050, 16, 2);
    std::vector<double> ms;
    double dBufferMs = 0;
    for (auto _ : state) {
        CWave wave(1, nullptr);
        Clock::time_point t0 = Clock::now(), t1;
        if (wave.Record(&wfx, WAVE_MAPPER) != MMSYSERR_NOERROR) {
            state.SkipWithError("no input device");
            return;
        }
        auto* c = static_cast<WaveRecordContext*>(wave.m_pDevice);
        CWaveDevice* pDevice = WaveDeviceFromHandle(c->hWaveIn, true);
        dBufferMs = 1000.0 * pDevice->obtained.samples / pDevice->obtained.freq;
        bool bMoved = WaitForPosition(
            [&] {
                MMTIME mmt = {};
                waveInGetPosition(c->hWaveIn, &mmt, sizeof(mmt));
                return mmt.u.cb;
            },
            &t1);
        wave.Stop();
        if (!bMoved) {
            state.SkipWithError("the device captured nothing");
            return;
        }
        ms.push_back(Ms(t1 - t0));
        state.SetIterationTime((t1 - t0).count() / 1e9);
    }
    Report(state, ms, dBufferMs);
}
BENCHMARK(BM_RecordToFirstCapturedFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
