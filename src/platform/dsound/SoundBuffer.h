// A sound buffer: the primary buffer (the mix format), or a secondary one
// whose bytes one mixer voice plays. Duplicates share the bytes and have a
// voice, cursor, status, volume, pan and frequency of their own.
#pragma once

#include "platform/dsound/SoundDevice.h"

class CSoundBuffer : public IDirectSoundBuffer
{
public:
    static HRESULT Create(CSoundDevice* pDevice, const DSBUFFERDESC& desc, IDirectSoundBuffer** ppBuffer);
    HRESULT Duplicate(IDirectSoundBuffer** ppDuplicate);
    void OnOutputRateChanged() { PostStep(); }

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCaps(DSBCAPS* pCaps) override;
    HRESULT GetCurrentPosition(DWORD* pdwPlay, DWORD* pdwWrite) override;
    HRESULT GetFormat(WAVEFORMATEX* pwfx, DWORD cbFormat, DWORD* pcbWritten) override;
    HRESULT GetVolume(LONG* plVolume) override;
    HRESULT GetPan(LONG* plPan) override;
    HRESULT GetFrequency(DWORD* pdwFrequency) override;
    HRESULT GetStatus(DWORD* pdwStatus) override;
    HRESULT Lock(DWORD dwOffset, DWORD dwBytes, void** ppvPart1, DWORD* pcbPart1, void** ppvPart2, DWORD* pcbPart2,
                 DWORD dwFlags) override;
    HRESULT Play(DWORD dwReserved, DWORD dwPriority, DWORD dwFlags) override;
    HRESULT SetCurrentPosition(DWORD dwPosition) override;
    HRESULT SetFormat(const WAVEFORMATEX* pwfx) override;
    HRESULT SetVolume(LONG lVolume) override;
    HRESULT SetPan(LONG lPan) override;
    HRESULT SetFrequency(DWORD dwFrequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(void* pvPart1, DWORD cbPart1, void* pvPart2, DWORD cbPart2) override;
    HRESULT Restore() override;

private:
    CSoundBuffer(CSoundDevice* pDevice, DWORD dwFlags, const WAVEFORMATEX& wfx);
    ~CSoundBuffer() override;

    bool IsLost();
    bool IsPlaying();
    DWORD GetPlayFrame();
    DWORD GetSize() const { return m_pData ? (DWORD)m_pData->bytes.size() : 0; }
    void Attach();
    void PostGain();
    void PostStep();

    ULONG m_nRefs;
    CSoundDevice* m_pDevice;
    SharedBufferData* m_pData; // NULL for the primary buffer
    DWORD m_dwFlags;
    WAVEFORMATEX m_wfx;
    int m_nSlot;
    LONG m_lVolume;
    LONG m_lPan;
    LONG m_lHitGain = 0; // the device's play gain at the last Play
    DWORD m_dwFrequency;
    bool m_bPlaying;
    bool m_bLooping;
    uint32_t m_nPlaySerial;
    uint32_t m_nPosSerial; // the last cursor move the mixer may not have seen yet
    DWORD m_dwPosFrame;
    uint32_t m_nSeenLosses;
};
