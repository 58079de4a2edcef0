// One open output: the mixer, the SDL device it feeds (or none, for the
// offline device), the buffers' voice slots and the clock that places a
// voice's start inside a mixed block.
#pragma once

#include "platform/dsound/DSound.h"
#include "platform/dsound/Mixer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The bytes of a buffer and of all its duplicates.
struct SharedBufferData
{
    std::vector<BYTE> bytes;
    int nRefs = 0;
};

class CSoundBuffer;

class CSoundDevice : public IDirectSound
{
public:
    // pszDeviceName NULL opens the system's default output.
    static HRESULT OpenSdl(const char* pszDeviceName, IDirectSound** ppDS);
    static HRESULT OpenOffline(DWORD nSamplesPerSec, IDirectSound** ppDS);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* pDesc, IDirectSoundBuffer** ppBuffer, void* pUnkOuter) override;
    HRESULT GetCaps(DSCAPS* pCaps) override;
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* pOriginal, IDirectSoundBuffer** ppDuplicate) override;
    HRESULT SetCooperativeLevel(HWND hWnd, DWORD dwLevel) override;

    // The offline device's render; FALSE on an SDL device.
    BOOL RenderOffline(short* pOut, DWORD nFrames);
    // As if the output went away: every buffer reports itself lost until
    // Restore finds the output back. For tests of the lost-buffer path.
    void SimulateDeviceLoss();

    // For the buffers (UI thread).
    DWORD GetRate() const { return m_nRate; }
    uint32_t Post(MixCommand& cmd); // stamps and queues; returns the serial
    const CMixer& GetMixer() const { return *m_pMixer; }
    int AllocSlot();
    void FreeSlot(int nSlot, SharedBufferData* pData);
    // The output frame at which a voice started now begins.
    uint64_t ScheduleFrame() const;
    // The frame count the sequencer places its steps on (UI thread).
    uint64_t GetPlayFrame()
    {
        RaiseServiceThreads();
        return ScheduleFrame();
    }
    // The frame the following commands take effect at; -1 for each one's own.
    void SetPlayFrame(int64_t nFrame) { m_nPlayFrame = nFrame; }
    // The hit gain (hundredths of a dB) the buffers played from now on get.
    void SetPlayGain(LONG lGain) { m_lPlayGain = lGain; }
    LONG GetPlayGain() const { return m_lPlayGain; }
    // The write cursor's lead over the play cursor, in frames.
    uint32_t GetLeadFrames() const { return m_nLatencyFrames; }
    // From now until the frame GetPlayFrame gives is heard: the lead, then
    // the block the output holds while the next is mixed.
    uint32_t GetOutputDelay() const { return m_bOffline ? 0 : m_nLatencyFrames + m_nBlockFrames; }
    // When output frame 0 was due (steady clock, ns); 0 before the first
    // callback. For measuring onsets in what was captured.
    int64_t GetClockAnchorNs() const { return m_nAnchorNs.load(std::memory_order_acquire); }
    uint32_t GetLossCount();
    HRESULT Reopen();
    HRESULT SetPrimaryRate(DWORD nRate);
    // Buffers register so a new output rate reaches their steps.
    void AddBuffer(CSoundBuffer* pBuffer) { m_buffers.push_back(pBuffer); }
    void RemoveBuffer(CSoundBuffer* pBuffer);
    uint64_t StepFor(DWORD dwFrequency) const { return ((uint64_t)dwFrequency << 32) / m_nRate; }
    const WAVEFORMATEX& GetPrimaryFormat() const { return m_wfxPrimary; }
    void SetPrimaryFormat(const WAVEFORMATEX& wfx) { m_wfxPrimary = wfx; }

private:
    CSoundDevice(bool bOffline, const char* pszName, DWORD nRate);
    ~CSoundDevice();

    HRESULT OpenOutput();
    void CloseOutput();
    void CollectGarbage();
    void CheckOutput();
    void RaiseServiceThreads();
    // SDL's audio thread. It must not allocate, lock anything the UI thread
    // holds, do I/O or wait for the UI thread; it reads commands from the
    // mixer's ring and writes only atomics the UI thread reads.
    static void AudioCallback(void* pUser, uint8_t* pStream, int cbStream);
    void OnAudio(short* pOut, uint32_t nFrames);

    ULONG m_nRefs;
    bool m_bOffline;
    std::string m_strName;
    bool m_bDefault;
    DWORD m_nRate;
    WAVEFORMATEX m_wfxPrimary;
    uint32_t m_nOutputId; // SDL_AudioDeviceID, 0 when closed
    uint32_t m_nLatencyFrames;
    uint32_t m_nBlockFrames;
    std::unique_ptr<CMixer> m_pMixer;
    uint32_t m_nSerial;
    uint32_t m_nLossCount;
    bool m_bLost;
    HWND m_hWnd;
    std::vector<bool> m_slotUsed;
    std::vector<CSoundBuffer*> m_buffers;
    std::vector<std::pair<uint32_t, SharedBufferData*>> m_garbage;
    // Audio thread's clock: when output frame 0 would have been mixed.
    std::atomic<int64_t> m_nAnchorNs;
    bool m_bAnchored;
    int m_nFarOff; // callbacks in a row further off the clock than the latency
    int64_t m_nFarOffSeen;
    int64_t m_nSinceAnchor; // callbacks since the clock last started
    int64_t m_nPlayFrame;
    LONG m_lPlayGain = 0;
    bool m_bThreadRaised; // the callback thread's scheduling is set
    int64_t m_nOpenedNs;
    bool m_bServiceRaised; // SDL's thread serving the sound server is raised
    bool m_bOwnRate;       // the output runs at the rate its device chose
};
