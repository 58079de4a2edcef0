// Writes the export benchmark's pattern: 32 steps in the 1/8-note mode at
// tempo 120 (125 ms a step, 4 s a pass), 8 rows busy, the built-in drums.
// Prints the grid as "row step" lines on stdout so the peer's song can be
// made to match.
//   export_pattern_tool OUT.tkw
#include "model/PatternFile.h"
#include "sound/BuiltInSamples.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fputs("usage: export_pattern_tool OUT.tkw\n", stderr);
        return 2;
    }
    PatternData data;
    data.nBars = 4;
    data.nSpeedDivisor = 2;
    data.nStepPeriod = 250;
    SetBuiltInSounds(data);
    // Row, then the steps it plays: hats on every eighth, kick and snare,
    // percussion between, a crash at the top.
    struct Busy
    {
        const char* pszResource;
        int nEvery, nFirst;
    };
    const Busy busy[] = {
        {"CLOSEHAT", 2, 0}, {"DANCEKIK", 8, 0}, {"DANCESNARE", 16, 8}, {"CONGA1", 4, 3},
        {"COWBELL", 8, 6},  {"TAMBORINE", 2, 1}, {"ROCKTOM2", 16, 14}, {"HICRASH", 32, 0},
    };
    for (const Busy& b : busy) {
        int row = (int)(FindBuiltInSample(b.pszResource) - g_aBuiltInSamples);
        for (int s = b.nFirst; s < PATTERN_STEPS; s += b.nEvery) {
            data.nGrid[row][s] = 1;
            printf("%d %d\n", (int)(&b - busy), s);
        }
    }
    std::string strError;
    if (!SavePatternFile(argv[1], data, strError)) {
        fprintf(stderr, "%s\n", strError.c_str());
        return 1;
    }
    return 0;
}
