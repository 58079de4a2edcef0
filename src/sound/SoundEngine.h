// The one door through which the program makes sound. Every operation has a
// silent default, so a plain CSoundEngine accepts every call and stays quiet.
#pragma once

#include "platform/wintypes.h"
#include "wave/WaveString.h"

// The rate the program's sound runs at: the engine's primary buffer, the
// row sounds made from the user's files, and a rendered pattern.
#define OUTPUT_RATE 22050

#define MAX_SAMPLES 60
#define MAX_VOICES 4
#define SOUND_UNCHANGED 999999

#define SAMPLE_SOFTWARE 1
#define SAMPLE_GLOBALFOCUS 2
#define SAMPLE_STICKYFOCUS 4

#define LOAD_OK 0
#define LOAD_BADARG 1
#define LOAD_NOFILE 2
#define LOAD_BADWAVE 3
#define LOAD_NORESOURCE 4
#define LOAD_UNSUPPORTED 5

#define CAPS_PRIMARY_MONO 0x00000001
#define CAPS_PRIMARY_STEREO 0x00000002
#define CAPS_PRIMARY_8BIT 0x00000004
#define CAPS_PRIMARY_16BIT 0x00000008
#define CAPS_SECONDARY_MONO 0x00000010
#define CAPS_SECONDARY_STEREO 0x00000020
#define CAPS_SECONDARY_8BIT 0x00000040
#define CAPS_SECONDARY_16BIT 0x00000080
#define CAPS_EMULATED 0x00010000
#define CAPS_DIRECTSOUND 0x20000000

class CSoundEngine
{
public:
    virtual ~CSoundEngine();
    virtual void Initialize(HINSTANCE hInstance, HWND hWnd, const WAVEFORMATEX* pwfxPrimary, DWORD dwReserved);
    virtual DWORD GetOutputCaps();
    virtual int AllocSample();
    virtual void FreeSample(int nSample);
    virtual int LoadSampleFile(int nSample, const char* pszFileName, BOOL bStream, int nVoices, DWORD dwFlags);
    virtual int LoadSampleResource(int nSample, HINSTANCE hInstance, LPCSTR pszName, int nVoices, DWORD dwFlags);
    virtual int LoadSampleData(int nSample, BOOL bStream, const WAVEFORMATEX* pwfx, const void* pData, DWORD cbData,
                               int nVoices, DWORD dwFlags);
    virtual void UnloadSample(int nSample);
    virtual BOOL IsSampleLoaded(int nSample);
    virtual void EnableDevice(BOOL bEnable);
    virtual BOOL IsDeviceEnabled();
    virtual void PlaySample(int nSample, long lPosition, long lPan, long lVolume, DWORD dwFrequency, BOOL bLoop);
    virtual void StopSample(int nSample);
    virtual void StopAllSamples();
    virtual long GetVolume(int nSample);
    virtual void SetVolume(int nSample, long lVolume);
    virtual long GetPan(int nSample);
    virtual void SetPan(int nSample, long lPan);
    virtual DWORD GetFrequency(int nSample);
    virtual void SetFrequency(int nSample, DWORD dwFrequency);
    virtual DWORD GetPosition(int nSample);
    virtual void SetPosition(int nSample, DWORD dwPosition);
    virtual BOOL IsPlaying(int nSample);
    virtual DWORD GetSampleRate(int nSample);
    virtual int GetBitsPerSample(int nSample);
    virtual int GetChannels(int nSample);
    virtual DWORD GetDataSize(int nSample);
    virtual DWORD GetFrameCount(int nSample);
    virtual int GetFrameSize(int nSample);
    virtual void SelectDevice(int nDevice);
    virtual int GetSelectedDevice();
    virtual int GetDeviceCount();
    virtual CWaveString GetDeviceName(int nDevice);

    // Closes the device and frees every sample through the operations of the
    // engine as it was made, overrides included. The owner calls it before
    // deleting the engine: a destructor reaches only its own class's.
    void ShutDown();

    // The moment (CLOCK_MONOTONIC, ns) the following PlaySample calls belong
    // to: an engine that can places their start at the output frame of that
    // moment plus its fixed latency, or at once when that frame has gone
    // out. 0, the default, means the moment of each call.
    void SetPlayTime(LONGLONG nTimeNs) { m_nPlayTimeNs = nTimeNs; }
    LONGLONG GetPlayTime() const { return m_nPlayTimeNs; }

protected:
    LONGLONG m_nPlayTimeNs = 0;
};
