#include "waveio/WaveDevice.h"

#include <cstring>

namespace {

CWaveDevice* InOf(HWAVEIN hwi)
{
    return WaveDeviceFromHandle(hwi, true);
}

// SDL's audio thread. Fills the queued buffers in order and reports each
// one as it is full; what comes while no buffer is queued is lost.
void SDLCALL InputCallback(void* pUser, Uint8* pStream, int cbStream)
{
    CWaveDevice* pDevice = static_cast<CWaveDevice*>(pUser);
    DWORD cbDone = 0;
    while (cbDone < (DWORD)cbStream) {
        if (!pDevice->pCurrent && !pDevice->queue.Pop(pDevice->pCurrent))
            break;
        WAVEHDR* pwh = pDevice->pCurrent;
        DWORD cbRoom = pwh->dwBufferLength - pwh->dwBytesRecorded;
        DWORD cb = cbRoom < (DWORD)cbStream - cbDone ? cbRoom : (DWORD)cbStream - cbDone;
        memcpy(pwh->lpData + pwh->dwBytesRecorded, pStream + cbDone, cb);
        pwh->dwBytesRecorded += cb;
        cbDone += cb;
        if (pwh->dwBytesRecorded >= pwh->dwBufferLength) {
            pDevice->pCurrent = nullptr;
            WaveDeviceFinish(pDevice, pwh);
        }
    }
    pDevice->cbPosition.fetch_add(cbDone, std::memory_order_acq_rel);
}

// While paused: the buffer being filled goes back with what it holds.
void ReturnCurrent(CWaveDevice* pDevice)
{
    if (pDevice->pCurrent)
        WaveDeviceFinish(pDevice, pDevice->pCurrent);
    pDevice->pCurrent = nullptr;
}

} // namespace

UINT waveInGetNumDevs()
{
    return WaveDeviceCount(true);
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
    ReturnCurrent(pDevice);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN hwi)
{
    CWaveDevice* pDevice = InOf(hwi);
    if (!pDevice)
        return MMSYSERR_INVALHANDLE;
    WaveDevicePause(pDevice);
    ReturnCurrent(pDevice);
    WAVEHDR* pwh;
    while (pDevice->queue.Pop(pwh))
        WaveDeviceFinish(pDevice, pwh);
    pDevice->cbPosition.store(0, std::memory_order_release);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN hwi)
{
    CWaveDevice* pDevice = InOf(hwi);
    if (!pDevice)
        return MMSYSERR_INVALHANDLE;
    if (pDevice->nQueued.load(std::memory_order_acquire) > 0)
        return WAVERR_STILLPLAYING;
    WaveDeviceClose(pDevice);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInGetPosition(HWAVEIN hwi, MMTIME* pmmt, UINT cbmmt)
{
    return WaveDeviceGetPosition(InOf(hwi), pmmt, cbmmt);
}
