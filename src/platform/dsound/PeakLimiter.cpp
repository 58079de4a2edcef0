#include "platform/dsound/PeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace {

// About 60 ms at the mixer's usual 22,050 Hz: 1 - e^(-1/1323).
const float kRelease = 0.00076f;
// Close enough to 1 to count as 1 again, so a quiet passage after a loud
// one is bit-exact once more.
const float kUnity = 0.99999f;

} // namespace

CPeakLimiter::CPeakLimiter() : m_fGain(1.0f), m_afNeed()
{
}

void CPeakLimiter::Process(float* pFrames, uint32_t nFrames)
{
    nFrames = std::min<uint32_t>(nFrames, kBlockFrames);
    float* pNeed = m_afNeed;
    bool bOver = false;
    for (uint32_t i = 0; i < nFrames; i++) {
        float fPeak = std::max(std::fabs(pFrames[2 * i]), std::fabs(pFrames[2 * i + 1]));
        pNeed[i] = fPeak > kThreshold ? kThreshold / fPeak : 1.0f;
        bOver = bOver || fPeak > kThreshold;
    }
    // With nothing over and the gain back at 1, the frames before were at 1
    // too: the common case, bit for bit.
    if (!bOver && m_fGain == 1.0f)
        return;
    // The lowest need within the next kLead frames of the block.
    for (uint32_t i = 0; i < nFrames; i++) {
        uint32_t nEnd = std::min(nFrames, i + kLead + 1);
        pNeed[i] = *std::min_element(pNeed + i, pNeed + nEnd);
    }
    // Averaged over up to kLead frames before, within the block: each of
    // them saw this frame ahead, so the average never exceeds its need.
    float fSum = 0;
    float g = m_fGain;
    for (uint32_t i = 0; i < nFrames; i++) {
        fSum += pNeed[i];
        uint32_t nCount = std::min(i, kLead) + 1;
        float fSmooth = std::min(fSum / (float)nCount, pNeed[i]);
        if (i >= kLead)
            fSum -= pNeed[i - kLead];
        g += (1.0f - g) * kRelease;
        if (g > kUnity)
            g = 1.0f;
        g = std::min(g, fSmooth);
        pFrames[2 * i] *= g;
        pFrames[2 * i + 1] *= g;
    }
    m_fGain = g;
}
