// The sound-output interface the engine plays through: a device object that
// makes buffers, and buffers that are locked, written, played and shaped.
// The mixer module (taktwerk-dsound) implements it in software over SDL2.
#pragma once

#include "platform/wintypes.h"

#define DS_OK ((HRESULT)0)
#define DSERR_GENERIC ((HRESULT)0x80004005)
#define DSERR_OUTOFMEMORY ((HRESULT)0x8007000E)
#define DSERR_INVALIDPARAM ((HRESULT)0x80070057)
#define DSERR_ALLOCATED ((HRESULT)0x8878000A)
#define DSERR_CONTROLUNAVAIL ((HRESULT)0x8878001E)
#define DSERR_INVALIDCALL ((HRESULT)0x88780032)
#define DSERR_BADFORMAT ((HRESULT)0x88780064)
#define DSERR_NODRIVER ((HRESULT)0x88780078)
#define DSERR_BUFFERLOST ((HRESULT)0x88780096)

// Cooperative levels.
#define DSSCL_NORMAL 1
#define DSSCL_PRIORITY 2
#define DSSCL_EXCLUSIVE 3
#define DSSCL_WRITEPRIMARY 4

// Buffer capabilities, asked for in DSBUFFERDESC and reported by GetCaps.
#define DSBCAPS_PRIMARYBUFFER 0x00000001
#define DSBCAPS_STATIC 0x00000002
#define DSBCAPS_LOCHARDWARE 0x00000004
#define DSBCAPS_LOCSOFTWARE 0x00000008
#define DSBCAPS_CTRLFREQUENCY 0x00000020
#define DSBCAPS_CTRLPAN 0x00000040
#define DSBCAPS_CTRLVOLUME 0x00000080
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000
#define DSBCAPS_STICKYFOCUS 0x00004000
#define DSBCAPS_GLOBALFOCUS 0x00008000

#define DSBSTATUS_PLAYING 0x00000001
#define DSBSTATUS_BUFFERLOST 0x00000002
#define DSBSTATUS_LOOPING 0x00000004

#define DSBPLAY_LOOPING 0x00000001

#define DSBLOCK_FROMWRITECURSOR 0x00000001
#define DSBLOCK_ENTIREBUFFER 0x00000002

// Device capabilities.
#define DSCAPS_PRIMARYMONO 0x00000001
#define DSCAPS_PRIMARYSTEREO 0x00000002
#define DSCAPS_PRIMARY8BIT 0x00000004
#define DSCAPS_PRIMARY16BIT 0x00000008
#define DSCAPS_CONTINUOUSRATE 0x00000010
#define DSCAPS_EMULDRIVER 0x00000020
#define DSCAPS_SECONDARYMONO 0x00000100
#define DSCAPS_SECONDARYSTEREO 0x00000200
#define DSCAPS_SECONDARY8BIT 0x00000400
#define DSCAPS_SECONDARY16BIT 0x00000800

#define DSBVOLUME_MIN (-10000)
#define DSBVOLUME_MAX 0
#define DSBPAN_LEFT (-10000)
#define DSBPAN_RIGHT 10000
#define DSBFREQUENCY_ORIGINAL 0
#define DSBFREQUENCY_MIN 100
#define DSBFREQUENCY_MAX 200000
// The rate an output mixes at when its device states no rate of its own.
#define DEFAULT_OUTPUT_RATE 44100

struct DSBUFFERDESC
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
};

struct DSBCAPS
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};

// 96 bytes: flags, rate range and counters of hardware resources (a
// software mixer has none, so those stay 0).
struct DSCAPS
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwPrimaryBuffers;
    DWORD adwHardwareCounts[15];
    DWORD dwUnlockTransferRateHwBuffers;
    DWORD dwPlayCpuOverheadSwBuffers;
    DWORD dwReserved1;
    DWORD dwReserved2;
};
static_assert(sizeof(DSCAPS) == 96, "DSCAPS is 96 bytes");

class IDirectSoundBuffer
{
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetCaps(DSBCAPS* pCaps) = 0;
    virtual HRESULT GetCurrentPosition(DWORD* pdwPlay, DWORD* pdwWrite) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* pwfx, DWORD cbFormat, DWORD* pcbWritten) = 0;
    virtual HRESULT GetVolume(LONG* plVolume) = 0;
    virtual HRESULT GetPan(LONG* plPan) = 0;
    virtual HRESULT GetFrequency(DWORD* pdwFrequency) = 0;
    virtual HRESULT GetStatus(DWORD* pdwStatus) = 0;
    virtual HRESULT Lock(DWORD dwOffset, DWORD dwBytes, void** ppvPart1, DWORD* pcbPart1, void** ppvPart2,
                         DWORD* pcbPart2, DWORD dwFlags) = 0;
    virtual HRESULT Play(DWORD dwReserved, DWORD dwPriority, DWORD dwFlags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD dwPosition) = 0;
    virtual HRESULT SetFormat(const WAVEFORMATEX* pwfx) = 0;
    virtual HRESULT SetVolume(LONG lVolume) = 0;
    virtual HRESULT SetPan(LONG lPan) = 0;
    virtual HRESULT SetFrequency(DWORD dwFrequency) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(void* pvPart1, DWORD cbPart1, void* pvPart2, DWORD cbPart2) = 0;
    virtual HRESULT Restore() = 0;

protected:
    virtual ~IDirectSoundBuffer() = default;
};

class IDirectSound
{
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* pDesc, IDirectSoundBuffer** ppBuffer, void* pUnkOuter) = 0;
    virtual HRESULT GetCaps(DSCAPS* pCaps) = 0;
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* pOriginal, IDirectSoundBuffer** ppDuplicate) = 0;
    virtual HRESULT SetCooperativeLevel(HWND hWnd, DWORD dwLevel) = 0;

protected:
    virtual ~IDirectSound() = default;
};

// The enumeration callback: GUID NULL for the default device; return TRUE to
// go on.
typedef BOOL (*LPDSENUMCALLBACKA)(GUID* pGuid, LPCSTR pszDescription, LPCSTR pszModule, LPVOID pContext);

// The two entry points of the module, looked up by name.
typedef HRESULT (*PFN_DIRECTSOUNDCREATE)(const GUID* pGuid, IDirectSound** ppDS, void* pUnkOuter);
typedef HRESULT (*PFN_DIRECTSOUNDENUMERATEA)(LPDSENUMCALLBACKA pfnCallback, LPVOID pContext);

#define DSOUND_MODULE_NAME "taktwerk-dsound.so"

// The offline device, also exported by the module: it mixes only when asked,
// into memory, with a clock that advances by exactly the frames rendered.
typedef HRESULT (*PFN_DIRECTSOUNDCREATEOFFLINE)(DWORD nSamplesPerSec, IDirectSound** ppDS);
// Renders nFrames of 16-bit stereo into pOut; FALSE for a device that is
// not offline.
typedef BOOL (*PFN_DIRECTSOUNDRENDEROFFLINE)(IDirectSound* pDS, short* pOut, DWORD nFrames);

// The device's own frame count, which is what hits are placed on: the output
// frame at which a buffer command made now takes effect (the frames mixed so
// far plus the device's lead), and the frames per second. The offline device
// has no lead: its frame is the frames rendered so far.
typedef HRESULT (*PFN_DIRECTSOUNDGETPLAYFRAME)(IDirectSound* pDS, ULONGLONG* pnFrame, DWORD* pnRate);
// How many frames after now the frame DirectSoundGetPlayFrame gives is heard.
typedef HRESULT (*PFN_DIRECTSOUNDGETOUTPUTDELAY)(IDirectSound* pDS, DWORD* pnFrames);
// The output frame at which the device's following buffer commands take
// effect, at once if it has been mixed already; -1 for the frame of each
// call.
typedef HRESULT (*PFN_DIRECTSOUNDSETPLAYFRAME)(IDirectSound* pDS, LONGLONG nFrame);
// A gain in hundredths of a decibel (DSBPLAYGAIN_MIN..MAX) on the buffers the
// device plays from now on, on top of their volume and pan: a hit's accent
// or ghost level. 0, the default, leaves a buffer's level as it is.
typedef HRESULT (*PFN_DIRECTSOUNDSETPLAYGAIN)(IDirectSound* pDS, LONG lGain);
#define DSBPLAYGAIN_MIN (-10000)
#define DSBPLAYGAIN_MAX 1200
// The words of the sound system (SDL's message) for the last failed
// DirectSoundCreate, into pszText; an empty text when there are none.
typedef void (*PFN_DIRECTSOUNDGETERRORTEXT)(char* pszText, DWORD cbText);
