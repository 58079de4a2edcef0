#include "platform/waveio/WaveDevice.h"

#include <cstring>

namespace {

CWaveDevice* OutOf(HWAVEOUT hwo)
{
    return WaveDeviceFromHandle(hwo, false);
}

// SDL's audio thread. Copies the queued buffers out in order, silence where
// none is waiting; a buffer taken whole is reported at the next call.
void SDLCALL OutputCallback(void* pUser, Uint8* pStream, int cbStream)
{
    CWaveDevice* pDevice = static_cast<CWaveDevice*>(pUser);
    WaveDeviceNoteCallback(pDevice);
    for (int i = 0; i < pDevice->nTaken; i++)
        WaveDeviceFinish(pDevice, pDevice->apTaken[i]);
    pDevice->nTaken = 0;
    DWORD cbDone = 0;
    while (cbDone < (DWORD)cbStream) {
        if (!pDevice->pCurrent) {
            if (!pDevice->queue.Pop(pDevice->pCurrent))
                break;
            pDevice->dwOffset = 0;
        }
        WAVEHDR* pwh = pDevice->pCurrent;
        DWORD cbLeft = pwh->dwBufferLength > pDevice->dwOffset ? pwh->dwBufferLength - pDevice->dwOffset : 0;
        DWORD cb = cbLeft < (DWORD)cbStream - cbDone ? cbLeft : (DWORD)cbStream - cbDone;
        memcpy(pStream + cbDone, pwh->lpData + pDevice->dwOffset, cb);
        cbDone += cb;
        pDevice->dwOffset += cb;
        if (pDevice->dwOffset >= pwh->dwBufferLength) {
            pDevice->apTaken[pDevice->nTaken++] = pwh;
            pDevice->pCurrent = nullptr;
        }
    }
    if (cbDone < (DWORD)cbStream)
        memset(pStream + cbDone, pDevice->obtained.silence, (DWORD)cbStream - cbDone);
    pDevice->cbPosition.fetch_add(cbDone, std::memory_order_acq_rel);
}

} // namespace

UINT waveOutGetNumDevs()
{
    return WaveDeviceCount(false);
}

MMRESULT waveOutGetDevCaps(UINT uDeviceID, WAVEOUTCAPS* pCaps, UINT cbCaps)
{
    if (!pCaps || cbCaps < sizeof(WAVEOUTCAPS))
        return MMSYSERR_INVALPARAM;
    return WaveDeviceName(false, uDeviceID, pCaps->szPname, sizeof(pCaps->szPname));
}

MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback, DWORD_PTR,
                     DWORD fdwOpen)
{
    CWaveDevice* pDevice = nullptr;
    MMRESULT mr = WaveDeviceOpen(&pDevice, false, uDeviceID, pwfx, dwCallback, fdwOpen, OutputCallback);
    if (phwo)
        *phwo = (HWAVEOUT)pDevice;
    return mr;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    return WaveDevicePrepare(OutOf(hwo), pwh, cbwh);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    return WaveDeviceUnprepare(OutOf(hwo), pwh, cbwh);
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh)
{
    CWaveDevice* pDevice = OutOf(hwo);
    MMRESULT mr = WaveDeviceQueue(pDevice, pwh, cbwh);
    if (mr == MMSYSERR_NOERROR)
        WaveDeviceRun(pDevice);
    return mr;
}

MMRESULT waveOutReset(HWAVEOUT hwo)
{
    CWaveDevice* pDevice = OutOf(hwo);
    if (!pDevice)
        return MMSYSERR_INVALHANDLE;
    WaveDevicePause(pDevice);
    for (int i = 0; i < pDevice->nTaken; i++)
        WaveDeviceFinish(pDevice, pDevice->apTaken[i]);
    pDevice->nTaken = 0;
    WaveDeviceReturnAll(pDevice);
    pDevice->cbPosition.store(0, std::memory_order_release);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT hwo)
{
    return WaveDeviceClose(OutOf(hwo));
}

BOOL waveOutIsLost(HWAVEOUT hwo)
{
    return WaveDeviceIsLost(OutOf(hwo)) ? TRUE : FALSE;
}

MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* pmmt, UINT cbmmt)
{
    return WaveDeviceGetPosition(OutOf(hwo), pmmt, cbmmt);
}
