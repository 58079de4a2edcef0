// How far a long exported loop drifts from its tempo: 64 passes of a 4-bar
// pattern at "130" written by the export and measured in frames against
// 64 x 16 beats at exactly 130 BPM. "exact" is the pattern with its exact
// tempo; "period" the same pattern as older files hold it, a whole number
// of milliseconds per step (230 ms, which plays 130.43 BPM).
#include "model/PatternRender.h"
#include "sound/BuiltInSamples.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kLoops = 64;

PatternData Pattern(LONG nTempo, LONG nPeriod)
{
    PatternData data;
    data.nBars = 4;
    data.nTempo = nTempo;
    data.nStepPeriod = nPeriod;
    SetBuiltInSounds(data);
    for (int s = 0; s < 32; s += 4)
        data.nGrid[0][s] = CELL_NORMAL;
    return data;
}

// The frames of the file's data chunk (16-bit stereo).
ULONGLONG DataFrames(const char* pszPath)
{
    std::ifstream in(pszPath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t cb;
        std::memcpy(&cb, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0)
            return cb / 4;
        at += 8 + cb + (cb & 1);
    }
    return 0;
}

void Drift(benchmark::State& state, LONG nTempo, LONG nPeriod)
{
    const PatternData data = Pattern(nTempo, nPeriod);
    const DWORD nRate = BUILTIN_SAMPLE_RATE;
    char szPath[] = "/tmp/tempo-drift-XXXXXX";
    const int fd = mkstemp(szPath);
    if (fd >= 0)
        close(fd);
    ULONGLONG nFrames = 0;
    for (auto _ : state) {
        ExportRequest request;
        request.pData = &data;
        request.pszPath = szPath;
        request.nLoops = kLoops;
        const WAVEFORMATEX wfx = GetRenderFormat(nRate);
        request.pwfxOut = &wfx;
        request.nRenderRate = nRate;
        std::string strError;
        if (!ExportPattern(request, strError)) {
            state.SkipWithError(strError.c_str());
            break;
        }
        nFrames = DataFrames(szPath);
    }
    unlink(szPath);
    const double dExact = kLoops * 16 * 60.0 / 130.0 * nRate;
    state.counters["frames"] = (double)nFrames;
    state.counters["drift_frames"] = (double)nFrames - dExact;
    state.counters["drift_ms"] = ((double)nFrames - dExact) * 1000.0 / nRate;
}

void BM_Drift64PassesAt130_Exact(benchmark::State& state)
{
    Drift(state, 13000, NearestStepPeriod(13000));
}
BENCHMARK(BM_Drift64PassesAt130_Exact)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Drift64PassesAt130_Period(benchmark::State& state)
{
    Drift(state, 0, TEMPO_TIMES_STEP_PERIOD / 130);
}
BENCHMARK(BM_Drift64PassesAt130_Period)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
