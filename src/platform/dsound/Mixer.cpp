#include "platform/dsound/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(MIXER_BLOCK_FRAMES <= CPeakLimiter::kBlockFrames, "the limiter takes a whole block");

float VolumeToGain(LONG lVolume)
{
    if (lVolume <= -10000)
        return 0.0f;
    return (float)std::pow(10.0, (double)std::min<LONG>(lVolume, 0) / 2000.0);
}

void PanToGains(LONG lPan, float* pfLeft, float* pfRight)
{
    *pfLeft = lPan > 0 ? VolumeToGain(-lPan) : 1.0f;
    *pfRight = lPan < 0 ? VolumeToGain(lPan) : 1.0f;
}

CMixer::CMixer() : m_nTopVoice(0), m_nLastApplied(0), m_afAccum(), m_nFrame(0), m_nAppliedSerial(0)
{
    for (int n = 0; n < MIXER_MAX_VOICES; n++) {
        m_aPublishedFrame[n].store(0);
        m_aEndedSerial[n].store(0);
    }
}

bool CMixer::Post(const MixCommand& cmd)
{
    return m_queue.Push(cmd);
}

void CMixer::StopAllNow()
{
    for (int n = 0; n < m_nTopVoice; n++)
        m_aVoice[n].bPlaying = false;
}

void CMixer::Apply(const MixCommand& cmd)
{
    if (cmd.nVoice >= MIXER_MAX_VOICES)
        return;
    MixVoice& voice = m_aVoice[cmd.nVoice];
    switch (cmd.nKind) {
    case MIX_ATTACH:
        voice = MixVoice();
        voice.pData = cmd.pData;
        voice.nFrames = cmd.nFrames;
        voice.nChannels = cmd.nChannels;
        voice.nBits = cmd.nBits;
        voice.nStep = cmd.nValue;
        m_nTopVoice = std::max(m_nTopVoice, cmd.nVoice + 1);
        break;
    case MIX_DETACH:
        voice = MixVoice();
        break;
    case MIX_PLAY:
        voice.bPlaying = voice.pData && voice.nFrames;
        voice.bLoop = cmd.bLoop;
        voice.nPlaySerial = cmd.nSerial;
        voice.nStartFrame = cmd.nFrame;
        break;
    case MIX_STOP:
        voice.bPlaying = false;
        break;
    case MIX_POSITION:
        voice.nPos = std::min<uint64_t>(cmd.nValue, voice.nFrames) << 32;
        if (cmd.nValue >= voice.nFrames)
            voice.nPos = 0;
        break;
    case MIX_GAIN:
        voice.fGainL = cmd.fGainL;
        voice.fGainR = cmd.fGainR;
        break;
    case MIX_STEP:
        voice.nStep = cmd.nValue;
        break;
    }
    m_aPublishedFrame[cmd.nVoice].store((uint32_t)(voice.nPos >> 32), std::memory_order_relaxed);
}

void CMixer::DrainCommands()
{
    MixCommand cmd;
    while (m_queue.Pop(cmd)) {
        Apply(cmd);
        m_nLastApplied = cmd.nSerial;
    }
    m_nAppliedSerial.store(m_nLastApplied, std::memory_order_release);
}

void CMixer::ApplyDue(uint64_t nFrame)
{
    MixCommand cmd;
    while (m_queue.Peek(cmd) && cmd.nFrame <= nFrame) {
        m_queue.Pop(cmd);
        Apply(cmd);
        m_nLastApplied = cmd.nSerial;
    }
}

void CMixer::Render(short* pOut, uint32_t nFrames)
{
    while (nFrames) {
        uint32_t n = std::min<uint32_t>(nFrames, MIXER_BLOCK_FRAMES);
        RenderBlock(pOut, n);
        pOut += n * 2;
        nFrames -= n;
    }
}

// The block in segments: each ends where the next waiting command is due.
void CMixer::RenderBlock(short* pOut, uint32_t nFrames)
{
    uint64_t nBlockStart = m_nFrame.load(std::memory_order_relaxed);
    std::fill(m_afAccum, m_afAccum + nFrames * 2, 0.0f);
    uint32_t nDone = 0;
    while (nDone < nFrames) {
        ApplyDue(nBlockStart + nDone);
        uint32_t nNext = nFrames;
        MixCommand head;
        if (m_queue.Peek(head) && head.nFrame < nBlockStart + nFrames)
            nNext = (uint32_t)(head.nFrame - nBlockStart);
        MixSegment(nBlockStart, nDone, nNext);
        nDone = nNext;
    }
    m_limiter.Process(m_afAccum, nFrames);
    for (uint32_t i = 0; i < nFrames * 2; i++) {
        float f = std::clamp(m_afAccum[i], -32768.0f, 32767.0f);
        pOut[i] = (short)std::lrintf(f);
    }
    m_nAppliedSerial.store(m_nLastApplied, std::memory_order_release);
    m_nFrame.store(nBlockStart + nFrames, std::memory_order_release);
}

void CMixer::MixSegment(uint64_t nBlockStart, uint32_t nFrom, uint32_t nTo)
{
    for (int n = 0; n < m_nTopVoice; n++) {
        MixVoice& voice = m_aVoice[n];
        if (!voice.bPlaying || voice.nStartFrame >= nBlockStart + nTo)
            continue;
        uint32_t nOffset = nFrom;
        if (voice.nStartFrame > nBlockStart + nFrom)
            nOffset = (uint32_t)(voice.nStartFrame - nBlockStart);
        MixVoiceInto(voice, n, nOffset, nTo - nOffset);
        m_aPublishedFrame[n].store((uint32_t)(voice.nPos >> 32), std::memory_order_relaxed);
    }
}

void CMixer::EndVoice(MixVoice& voice, int n)
{
    voice.bPlaying = false;
    voice.nPos = 0;
    m_aEndedSerial[n].store(voice.nPlaySerial, std::memory_order_release);
}

namespace {

// One channel's sample as a float on the 16-bit scale.
template <int BITS>
inline float SampleAt(const BYTE* pData, uint32_t nIndex)
{
    if constexpr (BITS == 16) {
        short s;
        std::memcpy(&s, pData + nIndex * 2, 2);
        return (float)s;
    } else {
        return ((float)pData[nIndex] - 128.0f) * 256.0f;
    }
}

// Interpolation runs in integers on the 16-bit scale with a 15-bit
// fraction: one conversion to float per frame and channel, and an error
// below one step of the output.
template <int BITS>
inline int32_t IntSampleAt(const BYTE* pData, uint32_t nIndex)
{
    if constexpr (BITS == 16) {
        short s;
        std::memcpy(&s, pData + nIndex * 2, 2);
        return s;
    } else {
        return ((int32_t)pData[nIndex] - 128) * 256;
    }
}

inline int32_t Fraction15(uint64_t nPos)
{
    return (int32_t)((uint32_t)nPos >> 17);
}

template <int BITS>
inline float Interpolate(const BYTE* p, uint32_t nA, uint32_t nB, int32_t nFrac)
{
    int32_t a = IntSampleAt<BITS>(p, nA), b = IntSampleAt<BITS>(p, nB);
    return (float)(a + (((b - a) * nFrac) >> 15));
}

// The fraction of the last frame, which is mixed one frame at a time.
const float kFracScale = 1.0f / 4294967296.0f;

// The run in which the next source frame exists: no bounds checks inside.
// Returns the frames mixed.
#if defined(__SSE2__)
// Four frames of a mono voice at a time: the eight samples are fetched one
// by one (their places depend on the rate), the arithmetic is done four wide.
template <int BITS>
void MixMonoQuads(const BYTE* p, uint64_t& pos, uint64_t step, float gl, float gr, float* pAcc, uint32_t nQuads)
{
    const __m128 vScale = _mm_set1_ps(1.0f / 32768.0f);
    const __m128 vGains = _mm_setr_ps(gl, gr, gl, gr);
    // The four positions also run in two 64-bit vectors, whose low halves
    // give the four fractions in one shuffle.
    __m128i vPos01 = _mm_set_epi64x((long long)(pos + step), (long long)pos);
    __m128i vPos23 = _mm_set_epi64x((long long)(pos + 3 * step), (long long)(pos + 2 * step));
    const __m128i vStep4 = _mm_set1_epi64x((long long)(4 * step));
    for (uint32_t q = 0; q < nQuads; q++) {
        // Built in registers: storing four lanes and loading them as one
        // vector would stall on store forwarding.
        int32_t a[4], d[4];
        for (int k = 0; k < 4; k++) {
            uint32_t idx = (uint32_t)(pos >> 32);
            if constexpr (BITS == 16) {
                // One load brings a sample and its successor.
                int32_t w;
                std::memcpy(&w, p + idx * 2, 4);
                a[k] = (int16_t)w;
                d[k] = (w >> 16) - a[k];
            } else {
                a[k] = IntSampleAt<BITS>(p, idx);
                d[k] = IntSampleAt<BITS>(p, idx + 1) - a[k];
            }
            pos += step;
        }
        __m128i vFrac = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(vPos01), _mm_castsi128_ps(vPos23), _MM_SHUFFLE(2, 0, 2, 0)));
        vPos01 = _mm_add_epi64(vPos01, vStep4);
        vPos23 = _mm_add_epi64(vPos23, vStep4);
        __m128 vA = _mm_cvtepi32_ps(_mm_setr_epi32(a[0], a[1], a[2], a[3]));
        __m128 vD = _mm_cvtepi32_ps(_mm_setr_epi32(d[0], d[1], d[2], d[3]));
        __m128 vF = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(vFrac, 17)), vScale);
        __m128 vS = _mm_add_ps(vA, _mm_mul_ps(vD, vF));
        float* pOut = pAcc + 8 * q;
        __m128 vLo = _mm_mul_ps(_mm_unpacklo_ps(vS, vS), vGains);
        __m128 vHi = _mm_mul_ps(_mm_unpackhi_ps(vS, vS), vGains);
        _mm_storeu_ps(pOut, _mm_add_ps(_mm_loadu_ps(pOut), vLo));
        _mm_storeu_ps(pOut + 4, _mm_add_ps(_mm_loadu_ps(pOut + 4), vHi));
    }
}
#endif

template <int BITS, int CHANNELS>
uint32_t MixRun(MixVoice& v, float* pAcc, uint32_t nCount)
{
    const uint64_t nLimit = (uint64_t)(v.nFrames - 1) << 32;
    if (v.nPos >= nLimit)
        return 0;
    uint64_t nRun = (nLimit - v.nPos + v.nStep - 1) / v.nStep;
    uint32_t nMix = (uint32_t)std::min<uint64_t>(nRun, nCount);
    const BYTE* p = v.pData;
    const float gl = v.fGainL, gr = v.fGainR;
    uint64_t pos = v.nPos;
    const uint64_t step = v.nStep;
    uint32_t i = 0;
#if defined(__SSE2__)
    if constexpr (CHANNELS == 1) {
        MixMonoQuads<BITS>(p, pos, step, gl, gr, pAcc, nMix / 4);
        i = nMix / 4 * 4;
    }
#endif
    for (; i < nMix; i++) {
        uint32_t idx = (uint32_t)(pos >> 32);
        int32_t nFrac = Fraction15(pos);
        if constexpr (CHANNELS == 1) {
            float s = Interpolate<BITS>(p, idx, idx + 1, nFrac);
            pAcc[2 * i] += s * gl;
            pAcc[2 * i + 1] += s * gr;
        } else {
            pAcc[2 * i] += Interpolate<BITS>(p, idx * 2, idx * 2 + 2, nFrac) * gl;
            pAcc[2 * i + 1] += Interpolate<BITS>(p, idx * 2 + 1, idx * 2 + 3, nFrac) * gr;
        }
        pos += step;
    }
    v.nPos = pos;
    return nMix;
}

// One output frame from the last source frame, which leads into the first
// one when looping and into silence otherwise.
template <int BITS, int CHANNELS>
void MixLastFrame(MixVoice& v, float* pAcc)
{
    uint32_t idx = v.nFrames - 1;
    float f = (float)(uint32_t)v.nPos * kFracScale;
    for (int c = 0; c < 2; c++) {
        int ch = CHANNELS == 1 ? 0 : c;
        float a = SampleAt<BITS>(v.pData, idx * CHANNELS + ch);
        float b = v.bLoop ? SampleAt<BITS>(v.pData, ch) : 0.0f;
        pAcc[c] += (a + (b - a) * f) * (c == 0 ? v.fGainL : v.fGainR);
    }
    v.nPos += v.nStep;
}

template <int BITS, int CHANNELS>
bool MixVoiceFrames(MixVoice& v, float* pAcc, uint32_t nCount)
{
    const uint64_t nEnd = (uint64_t)v.nFrames << 32;
    uint32_t i = 0;
    while (i < nCount) {
        i += MixRun<BITS, CHANNELS>(v, pAcc + 2 * i, nCount - i);
        if (i >= nCount)
            break;
        if (v.nPos < nEnd) {
            MixLastFrame<BITS, CHANNELS>(v, pAcc + 2 * i);
            i++;
        }
        if (v.nPos >= nEnd) {
            if (!v.bLoop)
                return false;
            v.nPos %= nEnd;
        }
    }
    return true;
}

} // namespace

void CMixer::MixVoiceInto(MixVoice& voice, int n, uint32_t nOffset, uint32_t nCount)
{
    float* pAcc = m_afAccum + 2 * nOffset;
    bool bGoesOn;
    if (voice.nBits == 16)
        bGoesOn = voice.nChannels == 1 ? MixVoiceFrames<16, 1>(voice, pAcc, nCount)
                                       : MixVoiceFrames<16, 2>(voice, pAcc, nCount);
    else
        bGoesOn = voice.nChannels == 1 ? MixVoiceFrames<8, 1>(voice, pAcc, nCount)
                                       : MixVoiceFrames<8, 2>(voice, pAcc, nCount);
    if (!bGoesOn)
        EndVoice(voice, n);
}
