// The real sound engine: every loaded sample is one static buffer holding
// the whole converted sound plus up to three duplicates, so a trigger is a
// stop, a reposition and a play on a buffer that already exists. The mixer
// module is opened at run time; without it the engine stays silent.
#pragma once

#include "platform/dsound/DSound.h"
#include "platform/shared/PointerList.h"
#include "sound/SoundEngine.h"
#include "wave/DataBlock.h"

#include <string>
#include <vector>

class CFormatConverter;

#define SOURCE_NONE 0
#define SOURCE_FILE 1
#define SOURCE_RESOURCE 3
#define SOURCE_MEMORY 4

class CFileStream;

struct SampleRecord
{
    WAVEFORMATEX* pwfxSource; // owned, at least 18 bytes
    WAVEFORMATEX wfxPlay;
    DWORD dwDataOffset;
    DWORD cbData;
    DWORD cbPlay;
    CDataBlock* pBlock; // owned
    DWORD dwFlags;
    CFormatConverter* pConverter; // owned; while buffers are written, or for a stream's life
    BOOL bLoop;
    DWORD dwWritePos;
    DWORD cbRing;
    int nEndWraps;
    CFileStream* pFileStream; // inside pConverter when a file is streamed in pieces, else NULL
    // The sound converted once, at load, to the rate the engine mixes at, in
    // wfxMix; NULL when it plays at its own rate (streamed, or at that rate).
    std::vector<BYTE>* pMix; // owned
    WAVEFORMATEX wfxMix;
};

// What a sample's buffer is made with: dwCaps, the focus and placement its
// flags ask for, cbBuffer bytes of *pwfx.
DSBUFFERDESC SampleBufferDesc(const SampleRecord* pRec, DWORD dwCaps, DWORD cbBuffer, WAVEFORMATEX* pwfx);
// Pan, volume and frequency for a voice about to play; SOUND_UNCHANGED
// leaves that one as it is.
void SetVoiceSettings(IDirectSoundBuffer* pVoice, long lPan, long lVolume, DWORD dwFrequency);

struct DeviceEntry
{
    GUID guid;
    BOOL bHasGuid;
    CWaveString strDescription;
    CWaveString strModule;
};

class CDirectSoundEngine : public CSoundEngine
{
public:
    // Opens the mixer module beside the program (or on the library path).
    CDirectSoundEngine();
    // Uses these entry points instead of a module: for tests, which drive
    // the mixer's offline device through the engine.
    CDirectSoundEngine(PFN_DIRECTSOUNDCREATE pfnCreate, PFN_DIRECTSOUNDENUMERATEA pfnEnumerate,
                       PFN_DIRECTSOUNDGETPLAYFRAME pfnGetPlayFrame = nullptr,
                       PFN_DIRECTSOUNDSETPLAYFRAME pfnSetPlayFrame = nullptr);
    ~CDirectSoundEngine() override;

    void Initialize(HINSTANCE hInstance, HWND hWnd, const WAVEFORMATEX* pwfxPrimary, DWORD dwReserved) override;
    DWORD GetOutputCaps() override;
    int AllocSample() override;
    void FreeSample(int nSample) override;
    int LoadSampleFile(int nSample, const char* pszFileName, BOOL bStream, int nVoices, DWORD dwFlags) override;
    int LoadSampleResource(int nSample, HINSTANCE hInstance, LPCSTR pszName, int nVoices, DWORD dwFlags) override;
    int LoadSampleData(int nSample, BOOL bStream, const WAVEFORMATEX* pwfx, const void* pData, DWORD cbData,
                       int nVoices, DWORD dwFlags) override;
    void UnloadSample(int nSample) override;
    BOOL IsSampleLoaded(int nSample) override;
    // TRUE once a file streamed in pieces was found cut short under it: the
    // sound then ends where the file now ends.
    BOOL IsSourceCutShort(int nSample);
    void EnableDevice(BOOL bEnable) override;
    BOOL IsDeviceEnabled() override;
    BOOL GetOutputFrame(ULONGLONG* pnFrame, DWORD* pnRate) override;
    DWORD GetOutputDelayFrames() override;
    DWORD GetMixRate() override;
    void PlaySample(int nSample, long lPosition, long lPan, long lVolume, DWORD dwFrequency, BOOL bLoop) override;
    // Which entry sets a hit's gain; the module's own unless given here (an
    // engine made from entry points has none until it is given one).
    void SetPlayGainEntry(PFN_DIRECTSOUNDSETPLAYGAIN pfn) { m_pfnDirectSoundSetPlayGain = pfn; }
    void StopSample(int nSample) override;
    void StopAllSamples() override;
    long GetVolume(int nSample) override;
    void SetVolume(int nSample, long lVolume) override;
    long GetPan(int nSample) override;
    void SetPan(int nSample, long lPan) override;
    DWORD GetFrequency(int nSample) override;
    void SetFrequency(int nSample, DWORD dwFrequency) override;
    DWORD GetPosition(int nSample) override;
    void SetPosition(int nSample, DWORD dwPosition) override;
    BOOL IsPlaying(int nSample) override;
    DWORD GetSampleRate(int nSample) override;
    int GetBitsPerSample(int nSample) override;
    int GetChannels(int nSample) override;
    DWORD GetDataSize(int nSample) override;
    DWORD GetFrameCount(int nSample) override;
    int GetFrameSize(int nSample) override;
    void SelectDevice(int nDevice) override;
    int GetSelectedDevice() override;
    int GetDeviceCount() override;
    CWaveString GetDeviceName(int nDevice) override;

    // Tops up every playing streamed sample. Its user calls it from a window
    // timer, well within the one-second ring (SampleStreaming.cpp).
    void ServiceStreams();
    // Why the last EnableDevice(TRUE) left the device closed: the result of
    // opening it (DSERR_ALLOCATED: another program holds it) and the sound
    // system's own words, empty when it gave none. DS_OK after a success.
    HRESULT GetOpenError(std::string* pstrText) const;
    // The open device, for the offline render of tests and Export.
    IDirectSound* GetDirectSound() const { return m_pDirectSound; }

    WAVEFORMATEX m_wfxPrimary;
    HMODULE m_hDSoundDll;
    PFN_DIRECTSOUNDCREATE m_pfnDirectSoundCreate;
    PFN_DIRECTSOUNDENUMERATEA m_pfnDirectSoundEnumerate;
    // NULL: the output has no frame count to place hits on; they start at the call.
    PFN_DIRECTSOUNDGETPLAYFRAME m_pfnDirectSoundGetPlayFrame;
    PFN_DIRECTSOUNDSETPLAYFRAME m_pfnDirectSoundSetPlayFrame;
    // NULL: hits play at their volume, without a gain of their own.
    PFN_DIRECTSOUNDSETPLAYGAIN m_pfnDirectSoundSetPlayGain;
    PFN_DIRECTSOUNDGETOUTPUTDELAY m_pfnDirectSoundGetOutputDelay;
    PFN_DIRECTSOUNDGETERRORTEXT m_pfnDirectSoundGetErrorText;
    HRESULT m_hrOpen;
    std::string m_strOpenError;
    IDirectSound* m_pDirectSound;
    IDirectSoundBuffer* m_pPrimaryBuffer;
    IDirectSoundBuffer* m_apVoice[MAX_SAMPLES][MAX_VOICES];
    int m_nVoiceCount[MAX_SAMPLES];
    int m_nNextVoice[MAX_SAMPLES];
    int m_nSourceKind[MAX_SAMPLES];
    SampleRecord* m_pSample[MAX_SAMPLES];
    BOOL m_bDeviceEnabled;
    BOOL m_bStream[MAX_SAMPLES];
    HWND m_hWnd;
    CPointerList m_deviceList;
    int m_nSelectedDevice;

private:
    void Construct();
    void CreateVoices(int nSample, BOOL bRestart);
    void FillStream(int nSample, BOOL bRestart);
    // Streamed samples (SampleStreaming.cpp).
    void CreateStreamVoice(int nSample, BOOL bRestart);
    void PlayVoiceOf(int nSample, long lPosition, long lPan, long lVolume, DWORD dwFrequency, BOOL bLoop);
    void PlayStream(int nSample, long lPosition, long lPan, long lVolume, DWORD dwFrequency, BOOL bLoop);
    DWORD GetStreamPosition(int nSample);
    void SetStreamPosition(int nSample, DWORD dwPosition);
    void MakeStreamPlayable(int nSample);
    void FillStreamPart(SampleRecord* pRec, BYTE* pPart, DWORD cbPart);
    void FillStatic(int nSample, IDirectSoundBuffer* pBuffer, BOOL bZeroFirst);
    const GUID* GetSelectedGuid();
    static BOOL EnumDeviceCallback(GUID* pGuid, LPCSTR pszDescription, LPCSTR pszModule, LPVOID pContext);
    BOOL HasVoices(int nSample) const;
    BOOL PlayVoice(int nSample, IDirectSoundBuffer* pVoice, DWORD dwFlags);

    // Loading (SampleLoading.cpp).
    int BeginLoad(int nSample, BOOL bStream, int nVoices, int nSourceKind);
    int FinishLoad(int nSample, DWORD dwFlags);
    BOOL ParseWaveImage(int nSample);
    BOOL ParseWaveFile(int nSample);
    BOOL MeasurePlayback(int nSample, BOOL bRound);
    DWORD LoadedBytesBesides(int nSample) const;
    // pwfxTarget NULL: to the sample's play format.
    void OpenConverter(int nSample, const WAVEFORMATEX* pwfxTarget = nullptr);
    void CloseConverter(int nSample);
    // The sound at the mix rate, made now unless it is there already (Mixing.cpp).
    void PrepareMix(int nSample);
    // Every sample at the mix rate: those to convert on a few threads at
    // once, back when all are done.
    void PrepareMixes();
    void DropMix(SampleRecord* pRec);
    // Voice bytes and frequencies of a sample converted to the mix rate, to
    // and from the sound's own.
    DWORD ToVoiceBytes(int nSample, DWORD dwBytes) const;
    DWORD FromVoiceBytes(int nSample, DWORD dwBytes) const;
    // SOUND_UNCHANGED and DSBFREQUENCY_ORIGINAL as they are.
    DWORD ToVoiceFrequency(int nSample, DWORD dwFrequency) const;

    // The primary format asks for the output's own rate.
    BOOL m_bOwnRate = FALSE;
};

// dlopen's handle of the mixer module, or NULL when there is none.
void* OpenMixerModule();
// Opens the module and has it start its audio system on a thread (it
// returns at once), so the engine made later finds the sound server
// connected and its devices listed.
void PrepareSoundInBackground();

// The playback format and size of data in pwfxSource: PCM as it is, any
// other format as 16-bit PCM at its rate and channels; bRound rounds the
// size up to whole frames. FALSE for a format that cannot be sized.
BOOL GetPlaybackFormat(const WAVEFORMATEX* pwfxSource, DWORD cbData, BOOL bRound, WAVEFORMATEX* pwfxPlay,
                       DWORD* pcbPlay);
