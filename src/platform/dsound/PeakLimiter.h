// The mix bus's peak limiter: keeps the sum of many voices from clipping
// while leaving anything that fits untouched.
//
// Each frame needs at most the gain that brings its peak down to the
// threshold. The gain follows the lowest need of the next 1.5 ms, averaged
// over 1.5 ms (in frames of the rate it is set to), so it is already falling when a peak arrives (the mixer has
// the whole block in hand: it looks ahead inside it without delaying
// anything) and a rising edge keeps its shape instead of being cut flat; it
// comes back over about 60 ms. A block cannot see into the next one, so a
// peak in a block's first 1.5 ms is met by a step in gain at its start,
// still without a flat top. Nothing leaves above the threshold, below
// full scale. Where no frame is over the threshold the gain is exactly 1,
// so a sound that fits passes bit for bit, on its own frames.
//
// Audio thread: no allocation, no locks.
#pragma once

#include <cstdint>

class CPeakLimiter
{
public:
    // On the 16-bit scale: 0.94 of full scale, -0.54 dBFS, above the
    // loudest built-in drum.
    static constexpr float kThreshold = 30801.0f;

    CPeakLimiter();

    // The longest block it takes: the mixer's.
    static constexpr uint32_t kBlockFrames = 1024;

    // nFrames (at most kBlockFrames) interleaved stereo frames, in place.
    void Process(float* pFrames, uint32_t nFrames);
    void Reset() { m_fGain = 1.0f; }
    // The mix's rate: the lead and the release keep their times. While
    // nothing is processed.
    void SetRate(uint32_t nRate);
    float GetGain() const { return m_fGain; }

private:
    // Frames the dip leads a peak by, and the average it is smoothed over:
    // 32 at 22,050 Hz.
    uint32_t m_nLead;
    float m_fRelease;
    float m_fGain;
    float m_afNeed[kBlockFrames]; // the lowest need ahead of each frame
};
