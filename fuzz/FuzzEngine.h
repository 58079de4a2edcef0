// One engine on the mixer's offline device, shared by every run of a fuzz
// target: real voices and a real mix, no sound card and no module to load.
#pragma once

#include "platform/dsound/DSoundApi.h"
#include "sound/DirectSoundEngine.h"

inline HRESULT FuzzCreateOffline(const GUID*, IDirectSound** ppDS, void*)
{
    return MixerDirectSoundCreateOffline(22050, ppDS);
}

inline HRESULT FuzzEnumerateOne(LPDSENUMCALLBACKA pfnCallback, LPVOID pContext)
{
    pfnCallback(nullptr, "Offline", "", pContext);
    return DS_OK;
}

inline CDirectSoundEngine& FuzzEngine()
{
    static int s_nWindow;
    static CDirectSoundEngine* s_pEngine = [] {
        CDirectSoundEngine* pEngine = new CDirectSoundEngine(&FuzzCreateOffline, &FuzzEnumerateOne);
        WAVEFORMATEX wfx = {WAVE_FORMAT_PCM, 2, 22050, 22050 * 4, 4, 16, 0};
        pEngine->Initialize(nullptr, reinterpret_cast<HWND>(&s_nWindow), &wfx, 0);
        // Open for good: every load then writes its voices at once, the way a
        // row's sound is loaded while the program plays.
        pEngine->EnableDevice(TRUE);
        return pEngine;
    }();
    return *s_pEngine;
}

// Plays every handle given, mixes a little of it, and frees them.
inline void FuzzPlayAll(CDirectSoundEngine& engine, int nHandles)
{
    for (int n = 0; n < nHandles; n++)
        engine.PlaySample(n, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    static short s_anOut[2 * 256];
    MixerDirectSoundRenderOffline(engine.GetDirectSound(), s_anOut, 256);
    for (int n = 0; n < nHandles; n++)
        engine.FreeSample(n);
}
