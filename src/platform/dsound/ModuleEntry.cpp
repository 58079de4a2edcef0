// The module's exports, found by name with dlsym.
#include "platform/dsound/DSoundApi.h"

#define DSOUND_EXPORT extern "C" __attribute__((visibility("default")))

DSOUND_EXPORT HRESULT DirectSoundCreate(const GUID* pGuid, IDirectSound** ppDS, void* pUnkOuter)
{
    return MixerDirectSoundCreate(pGuid, ppDS, pUnkOuter);
}

DSOUND_EXPORT void DirectSoundPrepare()
{
    MixerDirectSoundPrepare();
}

DSOUND_EXPORT HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA pfnCallback, LPVOID pContext)
{
    return MixerDirectSoundEnumerate(pfnCallback, pContext);
}

DSOUND_EXPORT HRESULT DirectSoundCreateOffline(DWORD nSamplesPerSec, IDirectSound** ppDS)
{
    return MixerDirectSoundCreateOffline(nSamplesPerSec, ppDS);
}

DSOUND_EXPORT BOOL DirectSoundRenderOffline(IDirectSound* pDS, short* pOut, DWORD nFrames)
{
    return MixerDirectSoundRenderOffline(pDS, pOut, nFrames);
}

DSOUND_EXPORT void DirectSoundGetErrorText(char* pszText, DWORD cbText)
{
    MixerDirectSoundGetErrorText(pszText, cbText);
}

DSOUND_EXPORT HRESULT DirectSoundGetPlayFrame(IDirectSound* pDS, ULONGLONG* pnFrame, DWORD* pnRate)
{
    return MixerDirectSoundGetPlayFrame(pDS, pnFrame, pnRate);
}

DSOUND_EXPORT HRESULT DirectSoundGetOutputDelay(IDirectSound* pDS, DWORD* pnFrames)
{
    return MixerDirectSoundGetOutputDelay(pDS, pnFrames);
}

DSOUND_EXPORT HRESULT DirectSoundSetPlayFrame(IDirectSound* pDS, LONGLONG nFrame)
{
    return MixerDirectSoundSetPlayFrame(pDS, nFrame);
}

DSOUND_EXPORT HRESULT DirectSoundSetPlayGain(IDirectSound* pDS, LONG lGain)
{
    return MixerDirectSoundSetPlayGain(pDS, lGain);
}
