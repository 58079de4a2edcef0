#include "platform/waveio/WaveDevice.h"

#include "platform/SdlNames.h"

#include <cstring>

namespace {

CWaveDevice* InOf(HWAVEIN hwi)
{
    return WaveDeviceFromHandle(hwi, true);
}

// Copies into the queued buffers in order, reporting each one as it is full;
// returns how many bytes found room.
DWORD FillBuffers(CWaveDevice* pDevice, const Uint8* pData, DWORD cbData)
{
    DWORD cbDone = 0;
    while (cbDone < cbData) {
        if (!pDevice->pCurrent && !pDevice->queue.Pop(pDevice->pCurrent))
            break;
        WAVEHDR* pwh = pDevice->pCurrent;
        DWORD cbRoom = pwh->dwBufferLength - pwh->dwBytesRecorded;
        DWORD cb = cbRoom < cbData - cbDone ? cbRoom : cbData - cbDone;
        memcpy(pwh->lpData + pwh->dwBytesRecorded, pData + cbDone, cb);
        pwh->dwBytesRecorded += cb;
        cbDone += cb;
        if (pwh->dwBytesRecorded >= pwh->dwBufferLength) {
            pDevice->pCurrent = nullptr;
            WaveDeviceFinish(pDevice, pwh);
        }
    }
    return cbDone;
}

// SDL's audio thread. What waits in the overflow goes first, then what the
// device brings; what finds no buffer waits in the overflow, and only what
// does not fit there either is lost.
void SDLCALL InputCallback(void* pUser, Uint8* pStream, int cbStream)
{
    CWaveDevice* pDevice = static_cast<CWaveDevice*>(pUser);
    WaveDeviceNoteCallback(pDevice);
    const size_t cbRing = pDevice->overflow.size();
    BYTE* pRing = pDevice->overflow.data();
    while (pDevice->cbOverflow > 0) {
        size_t cbRun = cbRing - pDevice->nOverflowStart;
        cbRun = cbRun < pDevice->cbOverflow ? cbRun : pDevice->cbOverflow;
        DWORD cb = FillBuffers(pDevice, pRing + pDevice->nOverflowStart, (DWORD)cbRun);
        pDevice->nOverflowStart = (pDevice->nOverflowStart + cb) % cbRing;
        pDevice->cbOverflow -= cb;
        if (cb < cbRun)
            break;
    }
    DWORD cbKept = pDevice->cbOverflow == 0 ? FillBuffers(pDevice, pStream, (DWORD)cbStream) : 0;
    for (DWORD i = cbKept; i < (DWORD)cbStream && pDevice->cbOverflow < cbRing; i++, cbKept++) {
        pRing[(pDevice->nOverflowStart + pDevice->cbOverflow) % cbRing] = pStream[i];
        pDevice->cbOverflow++;
    }
    pDevice->cbPosition.fetch_add(cbKept, std::memory_order_acq_rel);
}

} // namespace

UINT waveInGetNumDevs()
{
    return WaveDeviceCount(true);
}

BOOL waveInAnyDevice()
{
    if (waveInGetNumDevs() > 0)
        return TRUE;
    if (!WaveDeviceAcquireSdl())
        return FALSE;
    SDL_AudioSpec want = {};
    want.freq = 22050;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = 512;
    want.callback = [](void*, Uint8*, int) {};
    SdlNameStream(SDL_STREAM_RECORDING);
    SDL_AudioDeviceID nDevice = SDL_OpenAudioDevice(nullptr, 1, &want, nullptr, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (nDevice)
        SDL_CloseAudioDevice(nDevice);
    WaveDeviceReleaseSdl();
    return nDevice ? TRUE : FALSE;
}

MMRESULT waveInGetDevCaps(UINT uDeviceID, WAVEINCAPS* pCaps, UINT cbCaps)
{
    if (!pCaps || cbCaps < sizeof(WAVEINCAPS))
        return MMSYSERR_INVALPARAM;
    return WaveDeviceName(true, uDeviceID, pCaps->szPname, sizeof(pCaps->szPname));
}

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback, DWORD_PTR,
                    DWORD fdwOpen)
{
    CWaveDevice* pDevice = nullptr;
    MMRESULT mr = WaveDeviceOpen(&pDevice, true, uDeviceID, pwfx, dwCallback, fdwOpen, InputCallback);
    if (phwi)
        *phwi = (HWAVEIN)pDevice;
    return mr;
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    return WaveDevicePrepare(InOf(hwi), pwh, cbwh);
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    return WaveDeviceUnprepare(InOf(hwi), pwh, cbwh);
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    return WaveDeviceQueue(InOf(hwi), pwh, cbwh);
}

MMRESULT waveInStart(HWAVEIN hwi)
{
    CWaveDevice* pDevice = InOf(hwi);
    if (!pDevice)
        return MMSYSERR_INVALHANDLE;
    WaveDeviceRun(pDevice);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN hwi)
{
    CWaveDevice* pDevice = InOf(hwi);
    if (!pDevice)
        return MMSYSERR_INVALHANDLE;
    WaveDevicePause(pDevice);
    WaveDeviceReturnCurrent(pDevice);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN hwi)
{
    CWaveDevice* pDevice = InOf(hwi);
    if (!pDevice)
        return MMSYSERR_INVALHANDLE;
    WaveDevicePause(pDevice);
    WaveDeviceReturnAll(pDevice);
    pDevice->nOverflowStart = 0;
    pDevice->cbOverflow = 0;
    pDevice->cbPosition.store(0, std::memory_order_release);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN hwi)
{
    return WaveDeviceClose(InOf(hwi));
}

MMRESULT waveInGetPosition(HWAVEIN hwi, MMTIME* pmmt, UINT cbmmt)
{
    return WaveDeviceGetPosition(InOf(hwi), pmmt, cbmmt);
}

BOOL waveInIsLost(HWAVEIN hwi)
{
    return WaveDeviceIsLost(InOf(hwi)) ? TRUE : FALSE;
}

DWORD waveInTakeWaiting(HWAVEIN hwi, void* pOut, DWORD cbOut)
{
    CWaveDevice* pDevice = InOf(hwi);
    if (!pDevice || pDevice->bRunning || !pOut)
        return 0;
    const size_t cbRing = pDevice->overflow.size();
    DWORD cbDone = 0;
    while (cbDone < cbOut && pDevice->cbOverflow > 0) {
        size_t cbRun = cbRing - pDevice->nOverflowStart;
        cbRun = cbRun < pDevice->cbOverflow ? cbRun : pDevice->cbOverflow;
        cbRun = cbRun < cbOut - cbDone ? cbRun : cbOut - cbDone;
        memcpy(static_cast<BYTE*>(pOut) + cbDone, pDevice->overflow.data() + pDevice->nOverflowStart, cbRun);
        pDevice->nOverflowStart = (pDevice->nOverflowStart + cbRun) % cbRing;
        pDevice->cbOverflow -= cbRun;
        cbDone += (DWORD)cbRun;
    }
    return cbDone;
}
