// Streamed samples: one voice whose buffer is a one-second ring, written from
// the sample's converter when it starts and topped up by ServiceStreams while
// it plays. The ring's size never depends on the length of the sound, so a
// long file starts at once and is never held whole.
#include "sound/DirectSoundEngine.h"

#include "wave/FormatConverter.h"
#include "wave/WaveFormat.h"

#include <cstring>

namespace {

const DWORD kStreamCaps = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_GETCURRENTPOSITION2;

// The highest rate the ring is made with when the source's own rate is
// beyond what a buffer takes.
const DWORD kMaxStreamRate = 192000;

BOOL IsStreamHandle(const CDirectSoundEngine& e, int n)
{
    return n >= 0 && n < MAX_SAMPLES && e.m_bStream[n] && e.m_pSample[n] && e.m_apVoice[n][0];
}

// What a sound buffer plays: 8- or 16-bit PCM, mono or stereo.
BOOL IsPlayableFormat(const WAVEFORMATEX& wfx)
{
    return wfx.wFormatTag == WAVE_FORMAT_PCM && (wfx.nChannels == 1 || wfx.nChannels == 2) &&
           (wfx.wBitsPerSample == 8 || wfx.wBitsPerSample == 16) && wfx.nSamplesPerSec >= DSBFREQUENCY_MIN &&
           wfx.nSamplesPerSec <= DSBFREQUENCY_MAX && wfx.nBlockAlign == wfx.nChannels * wfx.wBitsPerSample / 8;
}

} // namespace

// A 24-bit, 32-bit or many-channel source would get no buffer at all; its
// stream plays as 16-bit mono or stereo instead, at the source's own rate.
void CDirectSoundEngine::MakeStreamPlayable(int nSample)
{
    SampleRecord* pRec = m_pSample[nSample];
    if (IsPlayableFormat(pRec->wfxPlay) || !pRec->wfxPlay.nAvgBytesPerSec)
        return;
    WAVEFORMATEX wfxOld = pRec->wfxPlay;
    DWORD dwRate = wfxOld.nSamplesPerSec;
    if (dwRate < DSBFREQUENCY_MIN)
        dwRate = DSBFREQUENCY_MIN;
    if (dwRate > DSBFREQUENCY_MAX)
        dwRate = kMaxStreamRate;
    InitPcmFormat(&pRec->wfxPlay, dwRate, 16, wfxOld.nChannels == 1 ? 1 : 2);
    pRec->cbPlay = (DWORD)((uint64_t)pRec->cbPlay * pRec->wfxPlay.nAvgBytesPerSec / wfxOld.nAvgBytesPerSec);
    pRec->cbPlay -= pRec->cbPlay % pRec->wfxPlay.nBlockAlign;
    // The converter was built for the old format.
    CloseConverter(nSample);
    OpenConverter(nSample);
}

void CDirectSoundEngine::CreateStreamVoice(int nSample, BOOL bRestart)
{
    SampleRecord* pRec = m_pSample[nSample];
    IDirectSoundBuffer*& pVoice0 = m_apVoice[nSample][0];
    if (!pVoice0) {
        MakeStreamPlayable(nSample);
        WAVEFORMATEX wfx = pRec->wfxPlay;
        DWORD nAlign = wfx.nBlockAlign ? wfx.nBlockAlign : 1;
        pRec->cbRing = wfx.nAvgBytesPerSec - wfx.nAvgBytesPerSec % nAlign;
        DSBUFFERDESC desc = SampleBufferDesc(pRec, kStreamCaps, pRec->cbRing, &wfx);
        if (FAILED(m_pDirectSound->CreateSoundBuffer(&desc, &pVoice0, nullptr)) || !pVoice0) {
            pVoice0 = nullptr;
            return;
        }
    }
    FillStream(nSample, bRestart);
}

// Reads the converter into one locked part of the ring; a looping stream
// starts its data again when it runs dry, anything else pads with silence.
void CDirectSoundEngine::FillStreamPart(SampleRecord* pRec, BYTE* pPart, DWORD cbPart)
{
    DWORD cbDone = 0;
    DWORD cbRead = 1;
    while (cbRead && cbDone < cbPart && pRec->pConverter) {
        cbRead = pRec->pConverter->Read(pPart + cbDone, cbPart - cbDone);
        if (!cbRead && pRec->bLoop) {
            pRec->pConverter->Seek(0, STREAM_SEEK_SET);
            cbRead = pRec->pConverter->Read(pPart + cbDone, cbPart - cbDone);
        }
        cbDone += cbRead;
    }
    // Unsigned 8-bit silence is 0x80; anything else there would end every
    // 8-bit stream with a step.
    std::memset(pPart + cbDone, pRec->wfxPlay.wBitsPerSample == 8 ? 0x80 : 0, cbPart - cbDone);
}

void CDirectSoundEngine::FillStream(int nSample, BOOL bRestart)
{
    if (!IsStreamHandle(*this, nSample))
        return;
    SampleRecord* pRec = m_pSample[nSample];
    IDirectSoundBuffer* pVoice = m_apVoice[nSample][0];
    void* pvPart1 = nullptr;
    void* pvPart2 = nullptr;
    DWORD cbPart1 = 0, cbPart2 = 0;
    HRESULT hr;
    if (bRestart) {
        pRec->dwWritePos = 0;
        pVoice->SetCurrentPosition(0);
        pRec->nEndWraps = 0;
        hr = pVoice->Lock(0, pRec->cbRing, &pvPart1, &cbPart1, &pvPart2, &cbPart2, 0);
    } else {
        if (!IsPlaying(nSample))
            return;
        if (pRec->nEndWraps >= 2) {
            StopSample(nSample);
            return;
        }
        DWORD dwPlay = 0;
        if (FAILED(pVoice->GetCurrentPosition(&dwPlay, nullptr)))
            return;
        DWORD cbFree = 0;
        if (dwPlay > pRec->dwWritePos)
            cbFree = dwPlay - pRec->dwWritePos;
        else if (dwPlay < pRec->dwWritePos)
            cbFree = dwPlay + pRec->cbRing - pRec->dwWritePos;
        if (pRec->wfxPlay.nBlockAlign)
            cbFree -= cbFree % pRec->wfxPlay.nBlockAlign;
        if (cbFree <= pRec->cbRing / 6)
            return;
        hr = pVoice->Lock(pRec->dwWritePos, cbFree, &pvPart1, &cbPart1, &pvPart2, &cbPart2, 0);
    }
    if (FAILED(hr))
        return;
    FillStreamPart(pRec, static_cast<BYTE*>(pvPart1), cbPart1);
    pRec->dwWritePos += cbPart1;
    // A top-up that ends exactly at the end of the ring has wrapped as well:
    // a cursor that always lands there must not keep a finished stream
    // playing silence for ever. A looping stream never ends, even when its
    // data runs out exactly at a wrap.
    BOOL bWrapped = !bRestart && pRec->dwWritePos >= pRec->cbRing;
    if (pvPart2 && cbPart2) {
        FillStreamPart(pRec, static_cast<BYTE*>(pvPart2), cbPart2);
        bWrapped = TRUE;
        pRec->dwWritePos = cbPart2;
    }
    if (bWrapped && !pRec->bLoop && (!pRec->pConverter || pRec->pConverter->IsEOF()))
        pRec->nEndWraps++;
    if (pRec->dwWritePos >= pRec->cbRing)
        pRec->dwWritePos = 0;
    pVoice->Unlock(pvPart1, cbPart1, pvPart2, cbPart2);
}

void CDirectSoundEngine::ServiceStreams()
{
    for (int n = 0; n < MAX_SAMPLES; n++)
        FillStream(n, FALSE);
}

// A stream always starts from where it is asked to (its beginning for -1),
// and the ring itself always loops; bLoop decides whether the data does.
void CDirectSoundEngine::PlayStream(int nSample, long lPosition, long lPan, long lVolume, DWORD dwFrequency,
                                    BOOL bLoop)
{
    if (!IsStreamHandle(*this, nSample))
        return;
    SampleRecord* pRec = m_pSample[nSample];
    IDirectSoundBuffer* pVoice = m_apVoice[nSample][0];
    m_nNextVoice[nSample] = 0;
    DWORD dwStatus = 0;
    if (SUCCEEDED(pVoice->GetStatus(&dwStatus)) && (dwStatus & DSBSTATUS_PLAYING))
        pVoice->Stop();
    pRec->bLoop = bLoop ? TRUE : FALSE;
    if (pRec->pConverter)
        pRec->pConverter->Seek(lPosition == -1 ? 0 : lPosition, STREAM_SEEK_SET);
    FillStream(nSample, TRUE);
    SetVoiceSettings(pVoice, lPan, lVolume, dwFrequency);
    PlayVoice(nSample, pVoice, DSBPLAY_LOOPING);
}

// How far the data has been written into the ring: ahead of what is heard
// by up to one ring.
DWORD CDirectSoundEngine::GetStreamPosition(int nSample)
{
    SampleRecord* pRec = m_pSample[nSample];
    return pRec && pRec->pConverter ? pRec->pConverter->Seek(0, STREAM_SEEK_CUR) : 0;
}

void CDirectSoundEngine::SetStreamPosition(int nSample, DWORD dwPosition)
{
    SampleRecord* pRec = m_pSample[nSample];
    if (!pRec || !pRec->pConverter)
        return;
    pRec->pConverter->Seek((LONG)dwPosition, STREAM_SEEK_SET);
    if (!IsPlaying(nSample))
        FillStream(nSample, TRUE);
}
