// Reading and writing pattern files: what Open and Save cost apart from the disk.
#include "model/PatternFile.h"

#include <benchmark/benchmark.h>

namespace {

PatternData BusyPattern()
{
    PatternData d;
    for (int r = 0; r < ROW_COUNT; r++)
        for (int s = 0; s < PATTERN_STEPS; s += 2)
            d.nGrid[r][s] = 1;
    d.rows[0].strResource.clear();
    d.rows[0].strName = "Own sound";
    d.rows[0].waveImage.assign(44 + 2 * 22050, 0);
    std::copy_n("RIFF\0\0\0\0WAVE", 12, d.rows[0].waveImage.begin());
    return d;
}

void BM_BuildPatternImage(benchmark::State& state)
{
    PatternData d = BusyPattern();
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildPatternImage(d));
}
BENCHMARK(BM_BuildPatternImage);

void BM_ParsePatternImage(benchmark::State& state)
{
    std::vector<BYTE> image = BuildPatternImage(BusyPattern());
    std::string err;
    for (auto _ : state) {
        PatternData d;
        benchmark::DoNotOptimize(ParsePatternImage(image.data(), image.size(), d, err));
    }
}
BENCHMARK(BM_ParsePatternImage);

} // namespace
