#include "platform/dsound/DSoundApi.h"

#include "platform/dsound/SdlAudio.h"
#include "platform/dsound/SoundDevice.h"

#include <SDL2/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

void MixerDirectSoundPrepare()
{
    SdlAudioStartEarly();
}

HRESULT MixerDirectSoundEnumerate(LPDSENUMCALLBACKA pfnCallback, LPVOID pContext)
{
    if (!pfnCallback)
        return DSERR_INVALIDPARAM;
    // With no working driver the list is the default entry alone; opening it
    // then fails.
    std::vector<std::string> names;
    std::string strDriver;
    if (SdlAudioAcquire()) {
        names = SdlAudioDeviceNames();
        strDriver = SdlAudioDriverName();
        SdlAudioRelease();
    }
    if (!pfnCallback(nullptr, DEFAULT_DEVICE_DESCRIPTION, strDriver.c_str(), pContext))
        return DS_OK;
    for (const std::string& strName : names) {
        GUID guid = GuidFromDeviceName(strName);
        if (!pfnCallback(&guid, strName.c_str(), strDriver.c_str(), pContext))
            break;
    }
    return DS_OK;
}

namespace {

std::string g_strLastError;

// SDL says why; a device held by another program (ALSA's "Device or
// resource busy") is told apart from a driver that does not work at all.
HRESULT NoteFailure(HRESULT hr)
{
    const char* psz = SDL_GetError();
    g_strLastError = psz ? psz : "";
    if (hr == DSERR_NODRIVER && g_strLastError.find(std::strerror(EBUSY)) != std::string::npos)
        return DSERR_ALLOCATED;
    return hr;
}

HRESULT OpenNamed(const char* pszName, IDirectSound** ppDS)
{
    SDL_ClearError();
    HRESULT hr = CSoundDevice::OpenSdl(pszName, ppDS);
    return FAILED(hr) ? NoteFailure(hr) : hr;
}

} // namespace

void MixerDirectSoundGetErrorText(char* pszText, DWORD cbText)
{
    if (pszText && cbText)
        snprintf(pszText, cbText, "%s", g_strLastError.c_str());
}

HRESULT MixerDirectSoundCreate(const GUID* pGuid, IDirectSound** ppDS, void* pUnkOuter)
{
    if (!ppDS || pUnkOuter)
        return DSERR_INVALIDPARAM;
    *ppDS = nullptr;
    g_strLastError.clear();
    if (!pGuid)
        return OpenNamed(nullptr, ppDS);
    std::string strFound;
    bool bFound = false;
    if (SdlAudioAcquire()) {
        for (const std::string& strName : SdlAudioDeviceNames()) {
            GUID guid = GuidFromDeviceName(strName);
            if (std::memcmp(&guid, pGuid, sizeof(GUID)) == 0) {
                strFound = strName;
                bFound = true;
                break;
            }
        }
        SdlAudioRelease();
    }
    if (!bFound) {
        g_strLastError = "the chosen output device is not there any more";
        return DSERR_NODRIVER;
    }
    return OpenNamed(strFound.c_str(), ppDS);
}

HRESULT MixerDirectSoundCreateOffline(DWORD nSamplesPerSec, IDirectSound** ppDS)
{
    return CSoundDevice::OpenOffline(nSamplesPerSec, ppDS);
}

BOOL MixerDirectSoundRenderOffline(IDirectSound* pDS, short* pOut, DWORD nFrames)
{
    return pDS ? static_cast<CSoundDevice*>(pDS)->RenderOffline(pOut, nFrames) : FALSE;
}

HRESULT MixerDirectSoundGetPlayFrame(IDirectSound* pDS, ULONGLONG* pnFrame, DWORD* pnRate)
{
    if (!pDS || !pnFrame || !pnRate)
        return DSERR_INVALIDPARAM;
    auto* pDevice = static_cast<CSoundDevice*>(pDS);
    *pnFrame = pDevice->GetPlayFrame();
    *pnRate = pDevice->GetRate();
    return DS_OK;
}

HRESULT MixerDirectSoundGetOutputDelay(IDirectSound* pDS, DWORD* pnFrames)
{
    if (!pDS || !pnFrames)
        return DSERR_INVALIDPARAM;
    *pnFrames = static_cast<CSoundDevice*>(pDS)->GetOutputDelay();
    return DS_OK;
}

HRESULT MixerDirectSoundSetPlayFrame(IDirectSound* pDS, LONGLONG nFrame)
{
    if (!pDS)
        return DSERR_INVALIDPARAM;
    static_cast<CSoundDevice*>(pDS)->SetPlayFrame(nFrame);
    return DS_OK;
}

HRESULT MixerDirectSoundSetPlayGain(IDirectSound* pDS, LONG lGain)
{
    if (!pDS || lGain < DSBPLAYGAIN_MIN || lGain > DSBPLAYGAIN_MAX)
        return DSERR_INVALIDPARAM;
    static_cast<CSoundDevice*>(pDS)->SetPlayGain(lGain);
    return DS_OK;
}
