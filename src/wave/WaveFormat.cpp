#include "wave/WaveFormat.h"

#include <cstring>
#include <new>

void InitPcmFormat(WAVEFORMATEX* pwfx, DWORD dwRate, WORD wBits, WORD wChannels)
{
    pwfx->wFormatTag = WAVE_FORMAT_PCM;
    pwfx->nChannels = wChannels;
    pwfx->nSamplesPerSec = dwRate;
    pwfx->wBitsPerSample = wBits;
    pwfx->nBlockAlign = (WORD)((DWORD)wBits * wChannels / 8);
    pwfx->nAvgBytesPerSec = (DWORD)pwfx->nBlockAlign * dwRate;
    pwfx->cbSize = 0;
}

void SetFormatRate(WAVEFORMATEX* pwfx, DWORD dwRate)
{
    pwfx->nSamplesPerSec = dwRate;
    pwfx->nAvgBytesPerSec = (DWORD)pwfx->nBlockAlign * dwRate;
}

DWORD GetWaveFormatSize(const WAVEFORMATEX* pwfx)
{
    if (pwfx->wFormatTag == WAVE_FORMAT_PCM)
        return sizeof(WAVEFORMATEX);
    return sizeof(WAVEFORMATEX) + pwfx->cbSize;
}

int GetPcmFormatCode(const WAVEFORMATEX* pwfx)
{
    if (!pwfx || pwfx->wFormatTag != WAVE_FORMAT_PCM)
        return 0;
    if (pwfx->nChannels < 1 || pwfx->nChannels > 2)
        return 0;
    if (pwfx->wBitsPerSample == 8)
        return pwfx->nChannels;
    if (pwfx->wBitsPerSample == 16)
        return 2 + pwfx->nChannels;
    return 0;
}

WAVEFORMATEX* CopyWaveFormat(const WAVEFORMATEX* pwfx)
{
    if (!pwfx)
        return nullptr;
    DWORD cb = GetWaveFormatSize(pwfx);
    BYTE* p = new BYTE[cb];
    memcpy(p, pwfx, cb);
    if (pwfx->wFormatTag == WAVE_FORMAT_PCM)
        reinterpret_cast<WAVEFORMATEX*>(p)->cbSize = 0;
    return reinterpret_cast<WAVEFORMATEX*>(p);
}

WAVEFORMATEX* NewFormatRecord(const void* pHeld, DWORD cbHeld)
{
    if (!pHeld && cbHeld)
        return nullptr;
    WAVEFORMATEX wfxHead = {};
    if (cbHeld)
        memcpy(&wfxHead, pHeld, cbHeld < sizeof(WAVEFORMATEX) ? cbHeld : sizeof(WAVEFORMATEX));
    DWORD cbAlloc = cbHeld > sizeof(WAVEFORMATEX) ? cbHeld : sizeof(WAVEFORMATEX);
    if (wfxHead.wFormatTag != WAVE_FORMAT_PCM && cbAlloc < sizeof(WAVEFORMATEX) + wfxHead.cbSize)
        cbAlloc = sizeof(WAVEFORMATEX) + wfxHead.cbSize;
    BYTE* p = new (std::nothrow) BYTE[cbAlloc]();
    if (!p)
        return nullptr;
    if (cbHeld)
        memcpy(p, pHeld, cbHeld);
    if (wfxHead.wFormatTag == WAVE_FORMAT_PCM)
        reinterpret_cast<WAVEFORMATEX*>(p)->cbSize = 0;
    return reinterpret_cast<WAVEFORMATEX*>(p);
}

BOOL IsSameWaveFormat(const WAVEFORMATEX* pwfxA, const WAVEFORMATEX* pwfxB)
{
    return pwfxA->wFormatTag == pwfxB->wFormatTag && pwfxA->nSamplesPerSec == pwfxB->nSamplesPerSec &&
           pwfxA->wBitsPerSample == pwfxB->wBitsPerSample && pwfxA->nChannels == pwfxB->nChannels;
}
