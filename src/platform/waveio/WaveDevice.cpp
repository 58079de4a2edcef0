#include "platform/waveio/WaveDevice.h"

#include "platform/SdlNames.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

namespace {

std::mutex g_liveLock;
std::set<CWaveDevice*> g_live;

// SDL's own format for a wave format; 0 when the device cannot take it.
SDL_AudioFormat SdlFormatOf(const WAVEFORMATEX* pwfx)
{
    if (pwfx->nChannels < 1 || pwfx->nChannels > 8 || pwfx->nSamplesPerSec < 1000 ||
        pwfx->nSamplesPerSec > 384000 || pwfx->nBlockAlign != pwfx->nChannels * pwfx->wBitsPerSample / 8)
        return 0;
    if (pwfx->wFormatTag == WAVE_FORMAT_PCM) {
        switch (pwfx->wBitsPerSample) {
        case 8: return AUDIO_U8;
        case 16: return AUDIO_S16LSB;
        case 32: return AUDIO_S32LSB;
        default: return 0;
        }
    }
    if (pwfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && pwfx->wBitsPerSample == 32)
        return AUDIO_F32LSB;
    return 0;
}

// About 10 ms per callback: short enough for a quick start, long enough for
// the UI thread to keep the queue filled.
Uint16 CallbackFrames(DWORD dwRate)
{
    Uint16 nFrames = 256;
    while (nFrames < 4096 && nFrames < dwRate / 100)
        nFrames *= 2;
    return nFrames;
}

} // namespace

bool WaveDeviceAcquireSdl()
{
    // The program handles its own signals (Ctrl+C in the tools among them).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SdlNameApplication();
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void WaveDeviceReleaseSdl()
{
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

CWaveDevice* WaveDeviceFromHandle(void* h, bool bCapture)
{
    std::lock_guard<std::mutex> guard(g_liveLock);
    CWaveDevice* pDevice = static_cast<CWaveDevice*>(h);
    if (!g_live.count(pDevice) || pDevice->bCapture != bCapture)
        return nullptr;
    return pDevice;
}

UINT WaveDeviceCount(bool bCapture)
{
    if (!WaveDeviceAcquireSdl())
        return 0;
    int n = SDL_GetNumAudioDevices(bCapture ? 1 : 0);
    WaveDeviceReleaseSdl();
    return n > 0 ? (UINT)n : 0;
}

MMRESULT WaveDeviceName(bool bCapture, UINT uDeviceID, char* pszName, UINT cbName)
{
    if (!pszName || cbName == 0)
        return MMSYSERR_INVALPARAM;
    if (!WaveDeviceAcquireSdl())
        return MMSYSERR_NODRIVER;
    const int nCapture = bCapture ? 1 : 0;
    const char* psz = nullptr;
    if (uDeviceID < (UINT)SDL_GetNumAudioDevices(nCapture))
        psz = SDL_GetAudioDeviceName((int)uDeviceID, nCapture);
    if (psz)
        snprintf(pszName, cbName, "%s", psz);
    WaveDeviceReleaseSdl();
    return psz ? MMSYSERR_NOERROR : MMSYSERR_BADDEVICEID;
}

MMRESULT WaveDeviceOpen(CWaveDevice** ppDevice, bool bCapture, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                        DWORD_PTR dwCallback, DWORD fdwOpen, SDL_AudioCallback pfnCallback)
{
    if (ppDevice)
        *ppDevice = nullptr;
    if (!pwfx)
        return MMSYSERR_INVALPARAM;
    SDL_AudioFormat nFormat = SdlFormatOf(pwfx);
    if (!nFormat)
        return WAVERR_BADFORMAT;
    if (fdwOpen & WAVE_FORMAT_QUERY)
        return MMSYSERR_NOERROR;
    if (!ppDevice || ((fdwOpen & CALLBACK_WINDOW) && !IsWindow((HWND)dwCallback)))
        return MMSYSERR_INVALPARAM;
    if (!WaveDeviceAcquireSdl())
        return MMSYSERR_NODRIVER;
    const char* pszName = nullptr;
    if (uDeviceID != WAVE_MAPPER) {
        int nCount = SDL_GetNumAudioDevices(bCapture ? 1 : 0);
        pszName = (int)uDeviceID < nCount ? SDL_GetAudioDeviceName((int)uDeviceID, bCapture ? 1 : 0) : nullptr;
        if (!pszName) {
            WaveDeviceReleaseSdl();
            return MMSYSERR_BADDEVICEID;
        }
    }
    CWaveDevice* pDevice = new CWaveDevice;
    pDevice->bCapture = bCapture;
    // A sound server may hand over seconds of input at once (PulseAudio's
    // default fragment is two): the two recording buffers take 80 ms of it,
    // the rest waits here.
    if (bCapture)
        pDevice->overflow.resize((pwfx->nAvgBytesPerSec ? pwfx->nAvgBytesPerSec : 1) * WAVEIO_INPUT_WAIT_SECONDS);
    pDevice->hWnd = (fdwOpen & CALLBACK_WINDOW) ? (HWND)dwCallback : nullptr;
    pDevice->uDoneMsg = bCapture ? MM_WIM_DATA : MM_WOM_DONE;
    SDL_AudioSpec want = {};
    want.freq = (int)pwfx->nSamplesPerSec;
    want.format = nFormat;
    want.channels = (Uint8)pwfx->nChannels;
    want.samples = CallbackFrames(pwfx->nSamplesPerSec);
    want.callback = pfnCallback;
    want.userdata = pDevice;
    // No changes allowed: SDL converts between our format and the hardware's.
    // The wave library plays single files (a preview of one sound) and records takes.
    SdlNameStream(bCapture ? SDL_STREAM_RECORDING : SDL_STREAM_PREVIEW);
    pDevice->nDevice = SDL_OpenAudioDevice(pszName, bCapture ? 1 : 0, &want, &pDevice->obtained, 0);
    if (!pDevice->nDevice) {
        delete pDevice;
        WaveDeviceReleaseSdl();
        return MMSYSERR_ALLOCATED;
    }
    {
        std::lock_guard<std::mutex> guard(g_liveLock);
        g_live.insert(pDevice);
    }
    *ppDevice = pDevice;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveDeviceClose(CWaveDevice* pDevice)
{
    if (!pDevice)
        return MMSYSERR_INVALHANDLE;
    if (pDevice->nQueued.load(std::memory_order_acquire) > 0)
        return WAVERR_STILLPLAYING;
    {
        std::lock_guard<std::mutex> guard(g_liveLock);
        g_live.erase(pDevice);
    }
    SDL_CloseAudioDevice(pDevice->nDevice);
    delete pDevice;
    WaveDeviceReleaseSdl();
    return MMSYSERR_NOERROR;
}

// The flags of a queued header are the audio thread's to write and anyone's
// to read (a second write of the header asks whether it is still queued), so
// they are reached atomically; the release publishes the recorded bytes.
static DWORD LoadFlags(WAVEHDR* pwh)
{
    return std::atomic_ref<DWORD>(pwh->dwFlags).load(std::memory_order_acquire);
}

static void StoreFlags(WAVEHDR* pwh, DWORD dwFlags)
{
    std::atomic_ref<DWORD>(pwh->dwFlags).store(dwFlags, std::memory_order_release);
}

void WaveDeviceFinish(CWaveDevice* pDevice, WAVEHDR* pwh)
{
    pwh->reserved = (DWORD_PTR)++pDevice->nFinished;
    StoreFlags(pwh, (LoadFlags(pwh) & ~(DWORD)WHDR_INQUEUE) | WHDR_DONE);
    pDevice->nQueued.fetch_sub(1, std::memory_order_acq_rel);
    if (pDevice->hWnd)
        PostMessage(pDevice->hWnd, pDevice->uDoneMsg, (WPARAM)pDevice, (LPARAM)pwh);
}

void WaveDeviceReturnCurrent(CWaveDevice* pDevice)
{
    if (pDevice->pCurrent)
        WaveDeviceFinish(pDevice, pDevice->pCurrent);
    pDevice->pCurrent = nullptr;
}

void WaveDeviceReturnAll(CWaveDevice* pDevice)
{
    WaveDeviceReturnCurrent(pDevice);
    WAVEHDR* pwh;
    while (pDevice->queue.Pop(pwh))
        WaveDeviceFinish(pDevice, pwh);
}

namespace {

LONGLONG MonotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (LONGLONG)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

} // namespace

void WaveDeviceNoteCallback(CWaveDevice* pDevice)
{
    pDevice->nLastCallbackNs.store(MonotonicNs(), std::memory_order_release);
}

bool WaveDeviceIsLost(CWaveDevice* pDevice)
{
    if (!pDevice)
        return false;
    if (SDL_GetAudioDeviceStatus(pDevice->nDevice) == SDL_AUDIO_STOPPED)
        return true;
    if (!pDevice->bRunning)
        return false;
    LONGLONG nLast = pDevice->nLastCallbackNs.load(std::memory_order_acquire);
    return nLast != 0 && MonotonicNs() - nLast > (LONGLONG)WAVEIO_STALL_MS * 1000000;
}

void WaveDevicePause(CWaveDevice* pDevice)
{
    // SDL's pause takes the device lock, so the callback has returned when
    // this does and is not called again until the device runs.
    SDL_PauseAudioDevice(pDevice->nDevice, 1);
    pDevice->bRunning = false;
}

void WaveDeviceRun(CWaveDevice* pDevice)
{
    if (!pDevice->bRunning) {
        // The silence before the first callback is no stall.
        pDevice->nLastCallbackNs.store(MonotonicNs(), std::memory_order_release);
        pDevice->bRunning = true;
        SDL_PauseAudioDevice(pDevice->nDevice, 0);
    }
}

MMRESULT WaveDevicePrepare(CWaveDevice* pDevice, WAVEHDR* pwh, UINT cbwh)
{
    if (!pDevice)
        return MMSYSERR_INVALHANDLE;
    if (!pwh || cbwh < sizeof(WAVEHDR) || !pwh->lpData)
        return MMSYSERR_INVALPARAM;
    pwh->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveDeviceUnprepare(CWaveDevice* pDevice, WAVEHDR* pwh, UINT cbwh)
{
    if (!pDevice)
        return MMSYSERR_INVALHANDLE;
    if (!pwh || cbwh < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (LoadFlags(pwh) & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    pwh->dwFlags &= ~(DWORD)WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveDeviceQueue(CWaveDevice* pDevice, WAVEHDR* pwh, UINT cbwh)
{
    if (!pDevice)
        return MMSYSERR_INVALHANDLE;
    if (!pwh || cbwh < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    DWORD dwFlags = LoadFlags(pwh);
    if (!(dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    pwh->dwFlags = (pwh->dwFlags & ~(DWORD)WHDR_DONE) | WHDR_INQUEUE;
    if (pDevice->bCapture)
        pwh->dwBytesRecorded = 0;
    pDevice->nQueued.fetch_add(1, std::memory_order_acq_rel);
    if (!pDevice->queue.Push(pwh)) {
        pDevice->nQueued.fetch_sub(1, std::memory_order_acq_rel);
        pwh->dwFlags &= ~(DWORD)WHDR_INQUEUE;
        return MMSYSERR_NOMEM;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT WaveDeviceGetPosition(CWaveDevice* pDevice, MMTIME* pmmt, UINT cbmmt)
{
    if (!pDevice)
        return MMSYSERR_INVALHANDLE;
    if (!pmmt || cbmmt < sizeof(MMTIME))
        return MMSYSERR_INVALPARAM;
    pmmt->wType = TIME_BYTES;
    pmmt->u.cb = (DWORD)pDevice->cbPosition.load(std::memory_order_acquire);
    return MMSYSERR_NOERROR;
}
