// A sample at the rate the engine mixes at: converted once, when it is
// loaded or the output's rate changes, by the codec service's resampler, so
// the mixer reads it frame for frame and a trigger does no more work than
// at the sound's own rate.
#include "sound/DirectSoundEngine.h"

#include "wave/FormatConverter.h"
#include "wave/WaveFormat.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <exception>
#include <thread>
#include <vector>

namespace {

BOOL IsValidHandle(int nSample)
{
    return nSample >= 0 && nSample < MAX_SAMPLES;
}

// Whether the sample plays from a copy at dwRate: not when it is streamed,
// empty or at that rate already.
BOOL PlaysConverted(const CDirectSoundEngine& engine, int nSample, DWORD dwRate)
{
    const SampleRecord* pRec = engine.m_pSample[nSample];
    return pRec && !engine.m_bStream[nSample] && pRec->wfxPlay.nSamplesPerSec && pRec->cbPlay &&
           pRec->wfxPlay.nSamplesPerSec != dwRate;
}

// The processors this program may run on (a CPU set can hold it to fewer
// than the machine has); at least one.
size_t UsableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

} // namespace

void CDirectSoundEngine::DropMix(SampleRecord* pRec)
{
    delete pRec->pMix;
    pRec->pMix = nullptr;
}

void CDirectSoundEngine::PrepareMix(int nSample)
{
    SampleRecord* pRec = m_pSample[nSample];
    const DWORD dwRate = GetMixRate();
    if (!PlaysConverted(*this, nSample, dwRate)) {
        if (pRec)
            DropMix(pRec);
        return;
    }
    if (pRec->pMix && pRec->wfxMix.nSamplesPerSec == dwRate)
        return;
    DropMix(pRec);
    WAVEFORMATEX wfxMix = pRec->wfxPlay;
    SetFormatRate(&wfxMix, dwRate);
    // The sound as it plays at its own rate, then to the mix rate.
    const DWORD dwAlign = wfxMix.nBlockAlign;
    const uint64_t nFrames = pRec->cbPlay / pRec->wfxPlay.nBlockAlign;
    const uint64_t cbExpected = (nFrames * dwRate + pRec->wfxPlay.nSamplesPerSec - 1) / pRec->wfxPlay.nSamplesPerSec * dwAlign;
    if (cbExpected > 0x0FFFFFFF)
        return;
    auto* pMix = new (std::nothrow) std::vector<BYTE>();
    if (!pMix)
        return;
    // Straight from the source to the mix rate: one pass, one rounding.
    OpenConverter(nSample, &wfxMix);
    if (!pRec->pConverter) {
        delete pMix;
        return;
    }
    pMix->resize(cbExpected + 64 * dwAlign);
    DWORD cbGot = 0, cb = 1;
    while (cb && cbGot < pMix->size()) {
        cb = pRec->pConverter->Read(pMix->data() + cbGot, (DWORD)pMix->size() - cbGot);
        cbGot += cb;
    }
    CloseConverter(nSample);
    // The resampler's length may be off the exact one by a frame or so.
    cbGot = std::min<DWORD>(cbGot, (DWORD)cbExpected);
    pMix->resize(cbGot - cbGot % dwAlign);
    if (pMix->empty()) {
        delete pMix;
        return;
    }
    pRec->pMix = pMix;
    pRec->wfxMix = wfxMix;
}

void CDirectSoundEngine::PrepareMixes()
{
    const DWORD dwRate = GetMixRate();
    std::vector<int> todo;
    for (int n = 0; n < MAX_SAMPLES; n++) {
        const SampleRecord* pRec = m_pSample[n];
        if (PlaysConverted(*this, n, dwRate) && !(pRec->pMix && pRec->wfxMix.nSamplesPerSec == dwRate))
            todo.push_back(n);
        else
            PrepareMix(n);
    }
    // A conversion touches its own sample only, so several run at once,
    // the longest first; the caller takes its share and waits for the rest.
    std::sort(todo.begin(), todo.end(), [this](int a, int b) { return m_pSample[a]->cbPlay > m_pSample[b]->cbPlay; });
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < todo.size();)
            PrepareMix(todo[i]);
    };
    const size_t nHelpers = std::min<size_t>({todo.size() / 4, UsableCpus() - 1, 3});
    std::vector<std::thread> helpers;
    for (size_t i = 0; i < nHelpers; i++) {
        try {
            helpers.emplace_back(work);
        } catch (const std::exception&) {
            break; // no thread to be had: fewer do it all
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
}

DWORD CDirectSoundEngine::ToVoiceBytes(int nSample, DWORD dwBytes) const
{
    const SampleRecord* pRec = m_pSample[nSample];
    if (!pRec || !pRec->pMix)
        return dwBytes;
    uint64_t nFrame = dwBytes / pRec->wfxPlay.nBlockAlign;
    nFrame = nFrame * pRec->wfxMix.nSamplesPerSec / pRec->wfxPlay.nSamplesPerSec;
    return (DWORD)(nFrame * pRec->wfxMix.nBlockAlign);
}

DWORD CDirectSoundEngine::FromVoiceBytes(int nSample, DWORD dwBytes) const
{
    const SampleRecord* pRec = m_pSample[nSample];
    if (!pRec || !pRec->pMix)
        return dwBytes;
    uint64_t nFrame = dwBytes / pRec->wfxMix.nBlockAlign;
    nFrame = (nFrame * pRec->wfxPlay.nSamplesPerSec + pRec->wfxMix.nSamplesPerSec / 2) / pRec->wfxMix.nSamplesPerSec;
    return (DWORD)(nFrame * pRec->wfxPlay.nBlockAlign);
}

DWORD CDirectSoundEngine::ToVoiceFrequency(int nSample, DWORD dwFrequency) const
{
    const SampleRecord* pRec = IsValidHandle(nSample) ? m_pSample[nSample] : nullptr;
    if (!pRec || !pRec->pMix || dwFrequency == SOUND_UNCHANGED || dwFrequency == DSBFREQUENCY_ORIGINAL)
        return dwFrequency;
    uint64_t n = ((uint64_t)dwFrequency * pRec->wfxMix.nSamplesPerSec + pRec->wfxPlay.nSamplesPerSec / 2) /
                 pRec->wfxPlay.nSamplesPerSec;
    return (DWORD)std::clamp<uint64_t>(n, DSBFREQUENCY_MIN, DSBFREQUENCY_MAX);
}
