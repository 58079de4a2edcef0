// Tap tempo: four taps set the tempo to their average, each further tap
// refines it, a pause starts afresh; taps off by up to 10 ms land within
// 1 BPM once the run is long enough for the tempo.
#include "model/PatternFile.h"
#include "model/TapTempo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const LONGLONG kMs = 1000000;

TEST(TapTempo, FourTapsSetTheirAverage)
{
    struct Case
    {
        LONGLONG nBeatNs;
        LONG nTempo;
    } const cases[] = {
        {500 * kMs, 12000}, {480 * kMs, 12500}, {1500 * kMs, 4000}, {200 * kMs, 30000}, {486 * kMs, 12346},
        {1600 * kMs, 4000} /* slower than 40: held at 40 */, {150 * kMs, 30000} /* faster than 300 */,
    };
    for (const Case& c : cases) {
        CTapTempo tap;
        LONGLONG t = 5000 * kMs;
        for (int i = 0; i < 3; i++, t += c.nBeatNs)
            EXPECT_EQ(tap.Tap(t), 0) << "tap " << i + 1 << " sets nothing yet";
        EXPECT_EQ(tap.Tap(t), c.nTempo) << c.nBeatNs / kMs << " ms beats";
    }
}

TEST(TapTempo, APauseStartsAfreshAndSoDoesAClockGoingBack)
{
    CTapTempo tap;
    LONGLONG t = 0;
    for (int i = 0; i < 4; i++, t += 600 * kMs)
        tap.Tap(t);
    EXPECT_EQ(tap.GetTapCount(), 4);
    t += 2100 * kMs;
    EXPECT_EQ(tap.Tap(t), 0);
    EXPECT_EQ(tap.GetTapCount(), 1);
    EXPECT_EQ(tap.Tap(t - kMs), 0);
    EXPECT_EQ(tap.GetTapCount(), 1);
}

// Every tap off by up to 10 ms, in the worst way (the first early, the last
// late, the rest anywhere): within 1 BPM once the run has n taps with
// (n - 1) > BPM^2 / 3000, which is four taps up to 94 BPM.
TEST(TapTempo, TapsOffByTenMillisecondsLandWithinOneBpm)
{
    for (int nBpm : {40, 60, 90, 120, 150, 200, 240}) {
        const int nNeeded = std::max(CTapTempo::kFirstTaps, (int)std::floor(nBpm * nBpm / 3000.0) + 2);
        for (int nPattern = 0; nPattern < 3; nPattern++) {
            CTapTempo tap;
            const double dBeat = 60e9 / nBpm;
            LONG nTempo = 0;
            for (int i = 0; i < nNeeded; i++) {
                // Worst case: a span 20 ms short or long; then alternating and random-looking offsets.
                LONGLONG nJitter = nPattern == 0   ? (i == 0 ? 10 : i == nNeeded - 1 ? -10 : 0)
                                   : nPattern == 1 ? (i % 2 ? 10 : -10)
                                                   : ((i * 7919) % 21) - 10;
                nTempo = tap.Tap((LONGLONG)(i * dBeat) + nJitter * kMs + 1000 * kMs);
            }
            EXPECT_NEAR(nTempo / 100.0, nBpm, 1.0) << nBpm << " BPM after " << nNeeded << " taps, pattern " << nPattern;
        }
    }
    // Four taps are enough at 90.
    CTapTempo tap;
    LONG nTempo = 0;
    for (int i = 0; i < 4; i++)
        nTempo = tap.Tap(i * 666666667LL + (i == 0 ? 10 : i == 3 ? -10 : 0) * kMs);
    EXPECT_NEAR(nTempo / 100.0, 90, 1.0);
}

} // namespace
