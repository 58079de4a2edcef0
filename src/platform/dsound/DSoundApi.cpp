#include "DSoundApi.h"

#include "SdlAudio.h"
#include "SoundDevice.h"

#include <cstring>
#include <string>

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

HRESULT MixerDirectSoundCreate(const GUID* pGuid, IDirectSound** ppDS, void* pUnkOuter)
{
    if (!ppDS || pUnkOuter)
        return DSERR_INVALIDPARAM;
    *ppDS = nullptr;
    if (!pGuid)
        return CSoundDevice::OpenSdl(nullptr, ppDS);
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
    if (!bFound)
        return DSERR_NODRIVER;
    return CSoundDevice::OpenSdl(strFound.c_str(), ppDS);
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

HRESULT MixerDirectSoundSetPlayFrame(IDirectSound* pDS, LONGLONG nFrame)
{
    if (!pDS)
        return DSERR_INVALIDPARAM;
    static_cast<CSoundDevice*>(pDS)->SetPlayFrame(nFrame);
    return DS_OK;
}
