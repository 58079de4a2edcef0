// The one door through which the program makes sound. Every operation has a
// silent default, so a plain CSoundEngine accepts every call and stays quiet.
#pragma once

#include "platform/dsound/DSound.h" // DEFAULT_OUTPUT_RATE
#include "platform/wintypes.h"
#include "wave/WaveString.h"

// The rate the built-in drums are stored at, and the rate every row sound
// of a pattern had before row sounds kept the rate of their source.
#define BUILTIN_SAMPLE_RATE 22050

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

    // The output's own frame count: the frame at which a hit started now
    // begins, and the frames per second. FALSE when the engine has no output
    // that counts frames (its hits start at the call).
    virtual BOOL GetOutputFrame(ULONGLONG* pnFrame, DWORD* pnRate);
    // How many frames after now the frame GetOutputFrame gives is heard (0
    // without an output).
    virtual DWORD GetOutputDelayFrames() { return 0; }
    // The rate the engine mixes at, frames per second: the open output's,
    // else the one the primary format asks for.
    virtual DWORD GetMixRate();
    // The output frame the following PlaySample calls start at (at once when
    // it has been mixed already); -1, the default, for the frame of each call.
    void SetPlayFrame(LONGLONG nFrame) { m_nPlayFrame = nFrame; }
    LONGLONG GetPlayFrame() const { return m_nPlayFrame; }
    // The gain of the following PlaySample calls' hits, in hundredths of a
    // decibel on top of the sample's volume (an accent or a ghost note);
    // 0, the default, plays them at their volume.
    void SetPlayGain(long lGain) { m_lPlayGain = lGain; }

protected:
    LONGLONG m_nPlayFrame = -1;
    long m_lPlayGain = 0;
};
