#include "platform/dsound/SoundDevice.h"

#include "platform/SdlNames.h"
#include "platform/dsound/SdlAudio.h"
#include "platform/dsound/SoundBuffer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

namespace {

int64_t MonotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

WAVEFORMATEX MixFormat(DWORD nRate)
{
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = nRate;
    wfx.wBitsPerSample = 16;
    wfx.nBlockAlign = 4;
    wfx.nAvgBytesPerSec = nRate * 4;
    return wfx;
}

} // namespace

CSoundDevice::CSoundDevice(bool bOffline, const char* pszName, DWORD nRate)
    : m_nRefs(1), m_bOffline(bOffline), m_strName(pszName ? pszName : ""), m_bDefault(pszName == nullptr),
      m_nRate(nRate), m_wfxPrimary(MixFormat(nRate)), m_nOutputId(0), m_nLatencyFrames(0), m_nBlockFrames(0),
      m_pMixer(new (std::nothrow) CMixer), m_nSerial(0), m_nLossCount(0), m_bLost(false), m_hWnd(nullptr),
      m_slotUsed(MIXER_MAX_VOICES, false), m_nAnchorNs(0), m_bAnchored(false), m_nFarOff(0), m_nFarOffSeen(0), m_nSinceAnchor(0),
      m_nPlayFrame(-1), m_bThreadRaised(false), m_nOpenedNs(0), m_bServiceRaised(false), m_bOwnRate(false)
{
    if (m_pMixer)
        m_pMixer->SetRate(m_nRate);
}

CSoundDevice::~CSoundDevice()
{
    CloseOutput();
    for (auto& item : m_garbage)
        delete item.second;
}

HRESULT CSoundDevice::OpenSdl(const char* pszDeviceName, IDirectSound** ppDS)
{
    if (!ppDS)
        return DSERR_INVALIDPARAM;
    *ppDS = nullptr;
    if (!SdlAudioAcquire())
        return DSERR_NODRIVER;
    // This output's own reference keeps SDL's audio up from here.
    SdlAudioEndStartupHold();
    // The device's own rate, so the sound server resamples nothing.
    DWORD nRate = SdlAudioPreferredRate(pszDeviceName);
    CSoundDevice* pDevice = new (std::nothrow) CSoundDevice(false, pszDeviceName, nRate ? nRate : DEFAULT_OUTPUT_RATE);
    if (!pDevice || !pDevice->m_pMixer) {
        delete pDevice;
        SdlAudioRelease();
        return DSERR_OUTOFMEMORY;
    }
    pDevice->m_bOwnRate = true;
    HRESULT hr = pDevice->OpenOutput();
    if (FAILED(hr)) {
        delete pDevice;
        SdlAudioRelease();
        return hr;
    }
    *ppDS = pDevice;
    return DS_OK;
}

HRESULT CSoundDevice::OpenOffline(DWORD nSamplesPerSec, IDirectSound** ppDS)
{
    if (!ppDS || nSamplesPerSec < DSBFREQUENCY_MIN || nSamplesPerSec > DSBFREQUENCY_MAX)
        return DSERR_INVALIDPARAM;
    CSoundDevice* pDevice = new (std::nothrow) CSoundDevice(true, nullptr, nSamplesPerSec);
    if (!pDevice || !pDevice->m_pMixer) {
        delete pDevice;
        return DSERR_OUTOFMEMORY;
    }
    *ppDS = pDevice;
    return DS_OK;
}

HRESULT CSoundDevice::OpenOutput()
{
    if (m_bOffline)
        return DS_OK;
    // Some 5.5 ms per callback, the lead two of them: a block and its margin
    // for a late callback. The sound server's buffer behind it is what rides
    // out a busy machine (see SdlAudio.cpp).
    m_nBlockFrames = m_nRate <= 24000 ? 128 : m_nRate <= 48000 ? 256 : 512;
    m_nLatencyFrames = 2 * m_nBlockFrames;
    SDL_AudioSpec want = {};
    SDL_AudioSpec have = {};
    want.freq = (int)m_nRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = (Uint16)m_nBlockFrames;
    want.callback = &CSoundDevice::AudioCallback;
    want.userdata = this;
    m_bAnchored = false;
    m_nFarOff = 0;
    m_nSinceAnchor = 0;
    m_bThreadRaised = false; // a new output has a new thread
    m_pMixer->SetRate(m_nRate); // no callback runs while the output is closed
    SdlNameStream(SDL_STREAM_PLAYBACK);
    // Where no rate was asked for, the device may pick its own after all.
    m_nOutputId = SDL_OpenAudioDevice(m_bDefault ? nullptr : m_strName.c_str(), 0, &want, &have,
                                      m_bOwnRate ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE : 0);
    if (!m_nOutputId)
        return DSERR_NODRIVER;
    // Else SDL converts, and the output runs at the rate asked for.
    if (m_bOwnRate && have.freq != want.freq && have.freq >= 8000 && have.freq <= 192000) {
        m_nRate = (DWORD)have.freq;
        m_wfxPrimary = MixFormat(m_nRate);
        m_pMixer->SetRate(m_nRate); // its callback has not run yet
        // A device found again after a loss may run at another rate now.
        for (CSoundBuffer* pBuffer : m_buffers)
            pBuffer->OnOutputRateChanged();
    }
    m_nOpenedNs = MonotonicNs();
    m_bServiceRaised = false;
    SDL_PauseAudioDevice(m_nOutputId, 0);
    return DS_OK;
}

void CSoundDevice::CloseOutput()
{
    if (m_nOutputId) {
        SDL_CloseAudioDevice(m_nOutputId);
        m_nOutputId = 0;
    }
}

ULONG CSoundDevice::AddRef()
{
    return ++m_nRefs;
}

ULONG CSoundDevice::Release()
{
    ULONG n = --m_nRefs;
    if (n == 0) {
        bool bSdl = !m_bOffline;
        delete this;
        if (bSdl)
            SdlAudioRelease();
    }
    return n;
}

HRESULT CSoundDevice::CreateSoundBuffer(const DSBUFFERDESC* pDesc, IDirectSoundBuffer** ppBuffer, void* pUnkOuter)
{
    if (!pDesc || !ppBuffer || pUnkOuter || pDesc->dwSize < 20)
        return DSERR_INVALIDPARAM;
    *ppBuffer = nullptr;
    CollectGarbage();
    return CSoundBuffer::Create(this, *pDesc, ppBuffer);
}

HRESULT CSoundDevice::DuplicateSoundBuffer(IDirectSoundBuffer* pOriginal, IDirectSoundBuffer** ppDuplicate)
{
    if (!pOriginal || !ppDuplicate)
        return DSERR_INVALIDPARAM;
    *ppDuplicate = nullptr;
    CollectGarbage();
    return static_cast<CSoundBuffer*>(pOriginal)->Duplicate(ppDuplicate);
}

HRESULT CSoundDevice::GetCaps(DSCAPS* pCaps)
{
    if (!pCaps || pCaps->dwSize != sizeof(DSCAPS))
        return DSERR_INVALIDPARAM;
    std::memset(pCaps, 0, sizeof(DSCAPS));
    pCaps->dwSize = sizeof(DSCAPS);
    pCaps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                     DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
                     DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
    // Rendering into memory has no driver behind it.
    if (m_bOffline)
        pCaps->dwFlags |= DSCAPS_EMULDRIVER;
    pCaps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    pCaps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    pCaps->dwPrimaryBuffers = 1;
    return DS_OK;
}

HRESULT CSoundDevice::SetCooperativeLevel(HWND hWnd, DWORD dwLevel)
{
    if (!hWnd || dwLevel < DSSCL_NORMAL || dwLevel > DSSCL_WRITEPRIMARY)
        return DSERR_INVALIDPARAM;
    m_hWnd = hWnd;
    return DS_OK;
}

// SDL's thread that serves the sound server sets its own (lowest) priority
// as it starts, which can be after the output opened: it is raised once the
// output has run for a moment, as the first commands go out.
void CSoundDevice::RaiseServiceThreads()
{
    if (m_bServiceRaised || !m_nOutputId || MonotonicNs() - m_nOpenedNs < 200000000)
        return;
    m_bServiceRaised = true;
    SdlAudioRaiseServiceThreads();
}

uint32_t CSoundDevice::Post(MixCommand& cmd)
{
    RaiseServiceThreads();
    cmd.nSerial = ++m_nSerial;
    // Everything a caller does happens on the output timeline at the moment
    // of the call plus the lead, or at the frame it was given (a frame
    // already mixed means at once); buffers come and go at once.
    if (cmd.nKind == MIX_ATTACH || cmd.nKind == MIX_DETACH)
        cmd.nFrame = 0;
    else
        cmd.nFrame = ScheduleFrame();
    // Commands run in order, so one far ahead would hold up all behind it:
    // a frame is never more than a second ahead of now.
    if (m_nPlayFrame >= 0 && cmd.nKind != MIX_ATTACH && cmd.nKind != MIX_DETACH)
        cmd.nFrame = std::min<uint64_t>((uint64_t)m_nPlayFrame, cmd.nFrame + m_nRate);
    while (!m_pMixer->Post(cmd)) {
        // The ring is full: nobody is rendering (offline, or an output that
        // stopped). Apply what waits here, with the callback held off.
        if (m_nOutputId)
            SDL_LockAudioDevice(m_nOutputId);
        m_pMixer->DrainCommands();
        if (m_nOutputId)
            SDL_UnlockAudioDevice(m_nOutputId);
    }
    return cmd.nSerial;
}

int CSoundDevice::AllocSlot()
{
    for (int n = 0; n < MIXER_MAX_VOICES; n++) {
        if (!m_slotUsed[n]) {
            m_slotUsed[n] = true;
            return n;
        }
    }
    return -1;
}

void CSoundDevice::FreeSlot(int nSlot, SharedBufferData* pData)
{
    MixCommand cmd = {};
    cmd.nKind = MIX_DETACH;
    cmd.nVoice = (uint16_t)nSlot;
    uint32_t nSerial = Post(cmd);
    m_slotUsed[nSlot] = false;
    if (pData && --pData->nRefs == 0)
        m_garbage.emplace_back(nSerial, pData);
    CollectGarbage();
}

// Data is freed only once the mixer has applied the detach that came after
// its last reader.
void CSoundDevice::CollectGarbage()
{
    if (m_garbage.empty())
        return;
    uint32_t nApplied = m_pMixer->GetAppliedSerial();
    auto it = std::remove_if(m_garbage.begin(), m_garbage.end(), [nApplied](const auto& item) {
        if ((int32_t)(nApplied - item.first) < 0)
            return false;
        delete item.second;
        return true;
    });
    m_garbage.erase(it, m_garbage.end());
}

uint64_t CSoundDevice::ScheduleFrame() const
{
    uint64_t nRendered = m_pMixer->GetRenderedFrames();
    if (m_bOffline)
        return nRendered;
    int64_t nAnchor = m_nAnchorNs.load(std::memory_order_acquire);
    if (!nAnchor)
        return nRendered;
    int64_t nElapsed = MonotonicNs() - nAnchor;
    uint64_t nNow = nElapsed > 0 ? (uint64_t)((__int128)nElapsed * m_nRate / 1000000000) : 0;
    return std::max(nNow + m_nLatencyFrames, nRendered);
}

void CSoundDevice::AudioCallback(void* pUser, uint8_t* pStream, int cbStream)
{
    static_cast<CSoundDevice*>(pUser)->OnAudio(reinterpret_cast<short*>(pStream), (uint32_t)cbStream / 4);
}

// Runs on SDL's audio thread: see the rules in Mixer.h. The sequencer's
// hits come with frames of their own; the clock kept here only places what
// is done "now" (a preview, a level change) and tells the sequencer when to
// wake. The device plays its frames at a steady rate, but the callbacks that
// ask for them come early or late: a sound server hands out requests in bursts (at times two
// blocks at once for a while), a busy machine wakes the thread late. So the
// clock is a running mean of where the callbacks put frame 0: a plain mean
// of the first callbacks, then one over some hundred callbacks. Early and
// late count alike: weighing late ones less set the clock at a low quantile
// that walked as the load changed, and followed a real shift of the output
// (a stall the server filled with silence) over ten seconds, which showed as
// a creep of the onsets. A slow drift between the device's clock and ours is
// still followed. A clock that stays further off than the
// latency for several callbacks in a row is no wobble but a stall, a new
// output or a device far off its rate (SDL's dummy and disk drivers run
// some 5 % fast): it starts again from there.
void CSoundDevice::OnAudio(short* pOut, uint32_t nFrames)
{
    // Once per thread, before its first clock reading: two system calls.
    if (!m_bThreadRaised) {
        SdlAudioRaiseCallbackThread();
        m_bThreadRaised = true;
    }
    const int64_t nSpan = 256;
    int64_t nNow = MonotonicNs();
    int64_t nFrameNs = (int64_t)((__int128)m_pMixer->GetRenderedFrames() * 1000000000 / m_nRate);
    int64_t nSeen = nNow - nFrameNs;
    int64_t nAnchor = m_nAnchorNs.load(std::memory_order_relaxed);
    int64_t nDelta = nSeen - nAnchor;
    int64_t nLatencyNs = (int64_t)m_nLatencyFrames * 1000000000 / m_nRate;
    if (nDelta > nLatencyNs || nDelta < -nLatencyNs) {
        // Of a run of far-off callbacks the earliest was held up least.
        m_nFarOffSeen = m_nFarOff == 0 ? nSeen : std::min(m_nFarOffSeen, nSeen);
        m_nFarOff++;
    } else {
        m_nFarOff = 0;
    }
    if (!m_bAnchored || m_nFarOff >= 4) {
        nAnchor = m_bAnchored ? m_nFarOffSeen : nSeen;
        m_bAnchored = true;
        m_nFarOff = 0;
        m_nSinceAnchor = 1;
    } else if (m_nSinceAnchor < nSpan) {
        m_nSinceAnchor++;
        nAnchor += nDelta / m_nSinceAnchor;
    } else {
        nAnchor += nDelta / nSpan;
    }
    m_nAnchorNs.store(nAnchor ? nAnchor : 1, std::memory_order_release);
    m_pMixer->Render(pOut, nFrames);
}

BOOL CSoundDevice::RenderOffline(short* pOut, DWORD nFrames)
{
    if (!m_bOffline || (!pOut && nFrames))
        return FALSE;
    m_pMixer->Render(pOut, nFrames);
    CollectGarbage();
    return TRUE;
}

void CSoundDevice::CheckOutput()
{
    if (m_bOffline || m_bLost)
        return;
    if (m_nOutputId && SDL_GetAudioDeviceStatus(m_nOutputId) != SDL_AUDIO_STOPPED && !SdlAudioWasRemoved(m_nOutputId))
        return;
    SimulateDeviceLoss();
}

void CSoundDevice::SimulateDeviceLoss()
{
    if (m_bLost)
        return;
    m_bLost = true;
    m_nLossCount++;
    CloseOutput();
    // No callback runs now: apply what waits, then silence every voice.
    m_pMixer->DrainCommands();
    m_pMixer->StopAllNow();
}

uint32_t CSoundDevice::GetLossCount()
{
    CheckOutput();
    return m_nLossCount;
}

HRESULT CSoundDevice::Reopen()
{
    CheckOutput();
    if (!m_bLost)
        return DS_OK;
    if (FAILED(OpenOutput()))
        return DSERR_BUFFERLOST;
    m_bLost = false;
    return DS_OK;
}

void CSoundDevice::RemoveBuffer(CSoundBuffer* pBuffer)
{
    m_buffers.erase(std::remove(m_buffers.begin(), m_buffers.end(), pBuffer), m_buffers.end());
}

HRESULT CSoundDevice::SetPrimaryRate(DWORD nRate)
{
    if (nRate < DSBFREQUENCY_MIN || nRate > DSBFREQUENCY_MAX)
        return DSERR_INVALIDPARAM;
    if (nRate == m_nRate)
        return DS_OK;
    HRESULT hr = DS_OK;
    if (m_bOffline || m_bLost) {
        m_nRate = nRate;
        m_pMixer->SetRate(m_nRate); // nothing renders meanwhile
    } else {
        CloseOutput();
        DWORD nOld = m_nRate;
        m_nRate = nRate;
        m_bOwnRate = false; // a rate asked for is the rate
        if (FAILED(OpenOutput())) {
            m_nRate = nOld;
            hr = DSERR_BADFORMAT;
            if (FAILED(OpenOutput()))
                SimulateDeviceLoss();
        }
    }
    // Steps are source frames per output frame.
    for (CSoundBuffer* pBuffer : m_buffers)
        pBuffer->OnOutputRateChanged();
    return hr;
}
