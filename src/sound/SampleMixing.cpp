// A sample at the rate the engine mixes at: converted once, when it is
// loaded or the output's rate changes, by the codec service's resampler, so
// the mixer reads it frame for frame and a trigger does no more work than
// at the sound's own rate.
#include "sound/DirectSoundEngine.h"

#include "wave/FormatConverter.h"
#include "wave/WaveFormat.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

BOOL IsValidHandle(int nSample)
{
    return nSample >= 0 && nSample < MAX_SAMPLES;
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
    if (!pRec || m_bStream[nSample] || !pRec->wfxPlay.nSamplesPerSec || !pRec->cbPlay ||
        pRec->wfxPlay.nSamplesPerSec == dwRate) {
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
