#include "platform/dsound/PeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace {

// About 60 ms at 22,050 Hz: 1 - e^(-1/1323); other rates scale it.
const float kRelease22050 = 0.00076f;
// Close enough to 1 to count as 1 again, so a quiet passage after a loud
// one is bit-exact once more.
const float kUnity = 0.99999f;

} // namespace

CPeakLimiter::CPeakLimiter() : m_nLead(32), m_fRelease(kRelease22050), m_fGain(1.0f), m_afNeed()
{
}

void CPeakLimiter::SetRate(uint32_t nRate)
{
    if (!nRate)
        return;
    // 22,050 Hz keeps the very numbers it always had, so its mix is the same to the bit.
    m_nLead = nRate == 22050 ? 32 : std::clamp<uint32_t>((uint32_t)std::lround(32.0 * nRate / 22050.0), 1, 256);
    m_fRelease = nRate == 22050 ? kRelease22050 : (float)(1.0 - std::exp(-1.0 / (0.06 * nRate)));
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
    // The lowest need within the next m_nLead frames of the block.
    for (uint32_t i = 0; i < nFrames; i++) {
        uint32_t nEnd = std::min(nFrames, i + m_nLead + 1);
        pNeed[i] = *std::min_element(pNeed + i, pNeed + nEnd);
    }
    // Averaged over up to m_nLead frames before, within the block: each of
    // them saw this frame ahead, so the average never exceeds its need.
    float fSum = 0;
    float g = m_fGain;
    for (uint32_t i = 0; i < nFrames; i++) {
        fSum += pNeed[i];
        uint32_t nCount = std::min(i, m_nLead) + 1;
        float fSmooth = std::min(fSum / (float)nCount, pNeed[i]);
        if (i >= m_nLead)
            fSum -= pNeed[i - m_nLead];
        g += (1.0f - g) * m_fRelease;
        if (g > kUnity)
            g = 1.0f;
        g = std::min(g, fSmooth);
        pFrames[2 * i] *= g;
        pFrames[2 * i + 1] *= g;
    }
    m_fGain = g;
}
