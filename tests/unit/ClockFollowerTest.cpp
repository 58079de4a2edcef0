// Following an incoming clock: the tempo within 0.1 BPM after two beats of a
// steady source, through the wobble of real timestamps; Start, Stop and
// Continue; a clock gone for two beats is lost.
#include "midi/ClockFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

MidiMessage At(int64_t nNs, uint8_t b)
{
    return MidiMessage{nNs, {b, 0, 0}, 1};
}

TEST(ClockFollower, TempoWithinATenthAfterTwoBeats)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> wobble(-300000, 300000); // 0.3 ms either way
    for (double fBpm : {90.0, 99.99, 120.0, 133.33, 174.5, 200.0}) {
        CClockFollower follower;
        const double fClockNs = 60e9 / fBpm / 24;
        const int64_t nT0 = 5000000000LL;
        for (int i = 0; i < 48; i++) {
            follower.Feed(At(nT0 + (int64_t)std::llround(i * fClockNs) + wobble(random), 0xF8));
            if (i < 46) {
                EXPECT_EQ(follower.GetTempoCentiBpm(), 0) << "a tempo before two beats, clock " << i;
            }
        }
        EXPECT_NEAR(follower.GetTempo(), fBpm, 0.1) << fBpm;
        for (int i = 48; i < 24 * 16; i++) {
            follower.Feed(At(nT0 + (int64_t)std::llround(i * fClockNs) + wobble(random), 0xF8));
            ASSERT_NEAR(follower.GetTempo(), fBpm, 0.1) << fBpm << " at clock " << i;
        }
        const int64_t nLast = nT0 + (int64_t)std::llround((24 * 16 - 1) * fClockNs);
        EXPECT_TRUE(follower.IsFollowing(nLast + (int64_t)(fClockNs * 24)));
        EXPECT_FALSE(follower.IsFollowing(nLast + (int64_t)(fClockNs * 50))) << "two beats without a clock";
        EXPECT_NEAR(follower.GetTempo(), fBpm, 0.1) << "the last tempo stays";
    }
}

TEST(ClockFollower, FollowsAChangeAndStartsAgainAfterAGap)
{
    CClockFollower follower;
    int64_t t = 1000000000;
    for (int i = 0; i < 96; i++, t += 20833333) // 120 BPM
        follower.Feed(At(t, 0xF8));
    EXPECT_NEAR(follower.GetTempo(), 120.0, 0.1);
    for (int i = 0; i < 96; i++, t += 17361111) // 144 BPM
        follower.Feed(At(t, 0xF8));
    EXPECT_NEAR(follower.GetTempo(), 144.0, 0.1);
    // Gone for a while, then back at 100 BPM: the gap is not a clock.
    t += 3000000000LL;
    for (int i = 0; i < 48; i++, t += 25000000)
        follower.Feed(At(t, 0xF8));
    EXPECT_NEAR(follower.GetTempo(), 100.0, 0.1);
}

TEST(ClockFollower, StartStopContinueAndOtherMessages)
{
    CClockFollower follower;
    struct
    {
        uint8_t b;
        ClockEvent n;
    } cases[] = {{0xFA, CLOCK_START}, {0xFC, CLOCK_STOP}, {0xFB, CLOCK_CONTINUE}, {0xFE, CLOCK_NONE}, {0xFF, CLOCK_NONE}};
    for (auto& c : cases)
        EXPECT_EQ(follower.Feed(At(1000, c.b)), c.n) << (int)c.b;
    EXPECT_EQ(follower.Feed(MidiMessage{1000, {0x99, 36, 100}, 3}), CLOCK_NONE);
    EXPECT_FALSE(follower.IsFollowing(2000));
    EXPECT_EQ(follower.GetTempoCentiBpm(), 0);
}

} // namespace
