// The mixer's entry points as plain functions: the module exports them
// under their well-known names, tests call them directly.
#pragma once

#include "platform/dsound/DSound.h"

HRESULT MixerDirectSoundCreate(const GUID* pGuid, IDirectSound** ppDS, void* pUnkOuter);
// Starts the audio system on a thread of its own, ahead of the first list
// or output; called on the UI thread at start-up, returns at once.
void MixerDirectSoundPrepare();
HRESULT MixerDirectSoundEnumerate(LPDSENUMCALLBACKA pfnCallback, LPVOID pContext);
HRESULT MixerDirectSoundCreateOffline(DWORD nSamplesPerSec, IDirectSound** ppDS);
BOOL MixerDirectSoundRenderOffline(IDirectSound* pDS, short* pOut, DWORD nFrames);
HRESULT MixerDirectSoundGetPlayFrame(IDirectSound* pDS, ULONGLONG* pnFrame, DWORD* pnRate);
HRESULT MixerDirectSoundSetPlayFrame(IDirectSound* pDS, LONGLONG nFrame);
HRESULT MixerDirectSoundSetPlayGain(IDirectSound* pDS, LONG lGain);
HRESULT MixerDirectSoundGetOutputDelay(IDirectSound* pDS, DWORD* pnFrames);
void MixerDirectSoundGetErrorText(char* pszText, DWORD cbText);

// The text of the default entry, which stands for whatever the system
// routes sound to.
#define DEFAULT_DEVICE_DESCRIPTION "Default audio output"
