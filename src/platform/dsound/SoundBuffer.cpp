#include "platform/dsound/SoundBuffer.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

bool IsPlayablePcm(const WAVEFORMATEX* pwfx)
{
    return pwfx && pwfx->wFormatTag == WAVE_FORMAT_PCM && (pwfx->nChannels == 1 || pwfx->nChannels == 2) &&
           (pwfx->wBitsPerSample == 8 || pwfx->wBitsPerSample == 16) &&
           pwfx->nBlockAlign == pwfx->nChannels * pwfx->wBitsPerSample / 8 &&
           pwfx->nSamplesPerSec >= DSBFREQUENCY_MIN && pwfx->nSamplesPerSec <= DSBFREQUENCY_MAX;
}

bool SerialSeen(uint32_t nApplied, uint32_t nSerial)
{
    return (int32_t)(nApplied - nSerial) >= 0;
}

} // namespace

CSoundBuffer::CSoundBuffer(CSoundDevice* pDevice, DWORD dwFlags, const WAVEFORMATEX& wfx)
    : m_nRefs(1), m_pDevice(pDevice), m_pData(nullptr), m_dwFlags(dwFlags), m_wfx(wfx), m_nSlot(-1), m_lVolume(0),
      m_lPan(0), m_dwFrequency(wfx.nSamplesPerSec), m_bPlaying(false), m_bLooping(false), m_nPlaySerial(0),
      m_nPosSerial(0), m_dwPosFrame(0), m_nSeenLosses(pDevice->GetLossCount())
{
    m_pDevice->AddRef();
    m_pDevice->AddBuffer(this);
}

CSoundBuffer::~CSoundBuffer()
{
    if (m_nSlot >= 0)
        m_pDevice->FreeSlot(m_nSlot, m_pData);
    m_pDevice->RemoveBuffer(this);
    m_pDevice->Release();
}

HRESULT CSoundBuffer::Create(CSoundDevice* pDevice, const DSBUFFERDESC& desc, IDirectSoundBuffer** ppBuffer)
{
    if (desc.dwFlags & DSBCAPS_PRIMARYBUFFER) {
        if (desc.dwBufferBytes || desc.lpwfxFormat)
            return DSERR_INVALIDPARAM;
        CSoundBuffer* pPrimary = new (std::nothrow) CSoundBuffer(pDevice, desc.dwFlags, pDevice->GetPrimaryFormat());
        if (!pPrimary)
            return DSERR_OUTOFMEMORY;
        *ppBuffer = pPrimary;
        return DS_OK;
    }
    if (!IsPlayablePcm(desc.lpwfxFormat))
        return DSERR_BADFORMAT;
    if (desc.dwBufferBytes < 4 || desc.dwBufferBytes > 0x0FFFFFFF)
        return DSERR_INVALIDPARAM;
    CSoundBuffer* pBuffer = new (std::nothrow) CSoundBuffer(pDevice, desc.dwFlags, *desc.lpwfxFormat);
    SharedBufferData* pData = pBuffer ? new (std::nothrow) SharedBufferData : nullptr;
    int nSlot = pData ? pDevice->AllocSlot() : -1;
    if (nSlot < 0) {
        delete pData;
        if (pBuffer)
            pBuffer->Release();
        return DSERR_OUTOFMEMORY;
    }
    pBuffer->m_wfx.cbSize = 0;
    // The mixer plays whole frames only; a trailing part frame stays unheard.
    pData->bytes.assign(desc.dwBufferBytes, pBuffer->m_wfx.wBitsPerSample == 8 ? 0x80 : 0);
    pData->nRefs = 1;
    pBuffer->m_pData = pData;
    pBuffer->m_nSlot = nSlot;
    pBuffer->Attach();
    *ppBuffer = pBuffer;
    return DS_OK;
}

HRESULT CSoundBuffer::Duplicate(IDirectSoundBuffer** ppDuplicate)
{
    if (!m_pData)
        return DSERR_INVALIDCALL;
    int nSlot = m_pDevice->AllocSlot();
    if (nSlot < 0)
        return DSERR_OUTOFMEMORY;
    CSoundBuffer* pCopy = new (std::nothrow) CSoundBuffer(m_pDevice, m_dwFlags, m_wfx);
    if (!pCopy) {
        m_pDevice->FreeSlot(nSlot, nullptr);
        return DSERR_OUTOFMEMORY;
    }
    m_pData->nRefs++;
    pCopy->m_pData = m_pData;
    pCopy->m_nSlot = nSlot;
    pCopy->Attach();
    *ppDuplicate = pCopy;
    return DS_OK;
}

void CSoundBuffer::Attach()
{
    MixCommand cmd = {};
    cmd.nKind = MIX_ATTACH;
    cmd.nVoice = (uint16_t)m_nSlot;
    cmd.pData = m_pData->bytes.data();
    cmd.nFrames = (uint32_t)(m_pData->bytes.size() / m_wfx.nBlockAlign);
    cmd.nChannels = m_wfx.nChannels;
    cmd.nBits = m_wfx.wBitsPerSample;
    cmd.nValue = m_pDevice->StepFor(m_dwFrequency);
    m_pDevice->Post(cmd);
}

ULONG CSoundBuffer::AddRef()
{
    return ++m_nRefs;
}

ULONG CSoundBuffer::Release()
{
    ULONG n = --m_nRefs;
    if (n == 0)
        delete this;
    return n;
}

bool CSoundBuffer::IsLost()
{
    return m_pData && m_nSeenLosses != m_pDevice->GetLossCount();
}

bool CSoundBuffer::IsPlaying()
{
    if (m_bPlaying && m_pDevice->GetMixer().GetEndedSerial(m_nSlot) == m_nPlaySerial) {
        m_bPlaying = false;
        m_dwPosFrame = 0;
    }
    return m_bPlaying;
}

DWORD CSoundBuffer::GetPlayFrame()
{
    if (!SerialSeen(m_pDevice->GetMixer().GetAppliedSerial(), m_nPosSerial))
        return m_dwPosFrame;
    return m_pDevice->GetMixer().GetVoiceFrame(m_nSlot);
}

HRESULT CSoundBuffer::GetCaps(DSBCAPS* pCaps)
{
    if (!pCaps || pCaps->dwSize != sizeof(DSBCAPS))
        return DSERR_INVALIDPARAM;
    pCaps->dwFlags = (m_dwFlags & ~DSBCAPS_LOCHARDWARE) | (m_pData ? DSBCAPS_LOCSOFTWARE : 0);
    pCaps->dwBufferBytes = GetSize();
    pCaps->dwUnlockTransferRate = 0;
    pCaps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

HRESULT CSoundBuffer::GetCurrentPosition(DWORD* pdwPlay, DWORD* pdwWrite)
{
    if (!m_pData) {
        if (pdwPlay)
            *pdwPlay = 0;
        if (pdwWrite)
            *pdwWrite = 0;
        return DS_OK;
    }
    bool bPlaying = IsPlaying();
    DWORD dwFrames = GetSize() / m_wfx.nBlockAlign;
    DWORD dwPlay = GetPlayFrame() % dwFrames;
    DWORD dwWrite = bPlaying ? (DWORD)((dwPlay + m_pDevice->GetLeadFrames() + 1) % dwFrames) : dwPlay;
    if (pdwPlay)
        *pdwPlay = dwPlay * m_wfx.nBlockAlign;
    if (pdwWrite)
        *pdwWrite = dwWrite * m_wfx.nBlockAlign;
    return DS_OK;
}

HRESULT CSoundBuffer::GetFormat(WAVEFORMATEX* pwfx, DWORD cbFormat, DWORD* pcbWritten)
{
    WAVEFORMATEX wfx = m_pData ? m_wfx : m_pDevice->GetPrimaryFormat();
    if (!pwfx) {
        if (!pcbWritten)
            return DSERR_INVALIDPARAM;
        *pcbWritten = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    DWORD cb = cbFormat < sizeof(WAVEFORMATEX) ? cbFormat : (DWORD)sizeof(WAVEFORMATEX);
    std::memcpy(pwfx, &wfx, cb);
    if (pcbWritten)
        *pcbWritten = cb;
    return DS_OK;
}

HRESULT CSoundBuffer::GetVolume(LONG* plVolume)
{
    if (!plVolume)
        return DSERR_INVALIDPARAM;
    if (!(m_dwFlags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    *plVolume = m_lVolume;
    return DS_OK;
}

HRESULT CSoundBuffer::GetPan(LONG* plPan)
{
    if (!plPan)
        return DSERR_INVALIDPARAM;
    if (!(m_dwFlags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    *plPan = m_lPan;
    return DS_OK;
}

HRESULT CSoundBuffer::GetFrequency(DWORD* pdwFrequency)
{
    if (!pdwFrequency)
        return DSERR_INVALIDPARAM;
    if (!(m_dwFlags & DSBCAPS_CTRLFREQUENCY) || !m_pData)
        return DSERR_CONTROLUNAVAIL;
    *pdwFrequency = m_dwFrequency;
    return DS_OK;
}

HRESULT CSoundBuffer::GetStatus(DWORD* pdwStatus)
{
    if (!pdwStatus)
        return DSERR_INVALIDPARAM;
    *pdwStatus = 0;
    if (!m_pData)
        return DS_OK;
    if (IsLost()) {
        *pdwStatus = DSBSTATUS_BUFFERLOST;
        return DS_OK;
    }
    if (IsPlaying())
        *pdwStatus = DSBSTATUS_PLAYING | (m_bLooping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

HRESULT CSoundBuffer::Lock(DWORD dwOffset, DWORD dwBytes, void** ppvPart1, DWORD* pcbPart1, void** ppvPart2,
                           DWORD* pcbPart2, DWORD dwFlags)
{
    if (!m_pData)
        return DSERR_INVALIDCALL;
    if (!ppvPart1 || !pcbPart1)
        return DSERR_INVALIDPARAM;
    if (IsLost())
        return DSERR_BUFFERLOST;
    DWORD cbSize = GetSize();
    if (dwFlags & DSBLOCK_FROMWRITECURSOR)
        GetCurrentPosition(nullptr, &dwOffset);
    if (dwFlags & DSBLOCK_ENTIREBUFFER)
        dwBytes = cbSize;
    if (dwOffset >= cbSize || dwBytes == 0 || dwBytes > cbSize)
        return DSERR_INVALIDPARAM;
    DWORD cbFirst = dwBytes < cbSize - dwOffset ? dwBytes : cbSize - dwOffset;
    *ppvPart1 = m_pData->bytes.data() + dwOffset;
    *pcbPart1 = cbFirst;
    if (ppvPart2)
        *ppvPart2 = cbFirst < dwBytes ? m_pData->bytes.data() : nullptr;
    if (pcbPart2)
        *pcbPart2 = dwBytes - cbFirst;
    else if (cbFirst < dwBytes)
        return DSERR_INVALIDPARAM;
    return DS_OK;
}

HRESULT CSoundBuffer::Unlock(void* pvPart1, DWORD cbPart1, void* pvPart2, DWORD cbPart2)
{
    if (!m_pData)
        return DSERR_INVALIDCALL;
    BYTE* pBegin = m_pData->bytes.data();
    BYTE* pEnd = pBegin + m_pData->bytes.size();
    auto inside = [&](void* pv, DWORD cb) {
        return !pv || ((BYTE*)pv >= pBegin && (BYTE*)pv + cb <= pEnd);
    };
    return inside(pvPart1, cbPart1) && inside(pvPart2, cbPart2) ? DS_OK : DSERR_INVALIDPARAM;
}

HRESULT CSoundBuffer::Play(DWORD dwReserved, DWORD dwPriority, DWORD dwFlags)
{
    if (dwReserved || dwPriority)
        return DSERR_INVALIDPARAM;
    if (!m_pData)
        return DS_OK;
    if (IsLost())
        return DSERR_BUFFERLOST;
    MixCommand cmd = {};
    cmd.nKind = MIX_PLAY;
    cmd.nVoice = (uint16_t)m_nSlot;
    cmd.bLoop = (dwFlags & DSBPLAY_LOOPING) != 0;
    // A hit at another level than the last one sets the voice's gain on the
    // same frame first; at the same level nothing more is sent.
    if (m_pDevice->GetPlayGain() != m_lHitGain) {
        m_lHitGain = m_pDevice->GetPlayGain();
        PostGain();
    }
    m_nPlaySerial = m_pDevice->Post(cmd);
    m_bPlaying = true;
    m_bLooping = cmd.bLoop;
    return DS_OK;
}

HRESULT CSoundBuffer::Stop()
{
    if (!m_pData)
        return DS_OK;
    if (IsPlaying())
        m_dwPosFrame = GetPlayFrame();
    MixCommand cmd = {};
    cmd.nKind = MIX_STOP;
    cmd.nVoice = (uint16_t)m_nSlot;
    m_pDevice->Post(cmd);
    m_bPlaying = false;
    return DS_OK;
}

HRESULT CSoundBuffer::SetCurrentPosition(DWORD dwPosition)
{
    if (!m_pData)
        return DSERR_INVALIDCALL;
    if (dwPosition >= GetSize())
        return DSERR_INVALIDPARAM;
    MixCommand cmd = {};
    cmd.nKind = MIX_POSITION;
    cmd.nVoice = (uint16_t)m_nSlot;
    cmd.nValue = dwPosition / m_wfx.nBlockAlign;
    m_dwPosFrame = (DWORD)cmd.nValue;
    m_nPosSerial = m_pDevice->Post(cmd);
    return DS_OK;
}

HRESULT CSoundBuffer::SetFormat(const WAVEFORMATEX* pwfx)
{
    if (m_pData)
        return DSERR_INVALIDCALL;
    if (!IsPlayablePcm(pwfx))
        return DSERR_BADFORMAT;
    HRESULT hr = m_pDevice->SetPrimaryRate(pwfx->nSamplesPerSec);
    if (SUCCEEDED(hr)) {
        WAVEFORMATEX wfx = *pwfx;
        wfx.cbSize = 0;
        m_pDevice->SetPrimaryFormat(wfx);
    }
    return hr;
}

HRESULT CSoundBuffer::SetVolume(LONG lVolume)
{
    if (!(m_dwFlags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    if (lVolume < DSBVOLUME_MIN || lVolume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    m_lVolume = lVolume;
    PostGain();
    return DS_OK;
}

HRESULT CSoundBuffer::SetPan(LONG lPan)
{
    if (!(m_dwFlags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    if (lPan < DSBPAN_LEFT || lPan > DSBPAN_RIGHT)
        return DSERR_INVALIDPARAM;
    m_lPan = lPan;
    PostGain();
    return DS_OK;
}

HRESULT CSoundBuffer::SetFrequency(DWORD dwFrequency)
{
    if (!(m_dwFlags & DSBCAPS_CTRLFREQUENCY) || !m_pData)
        return DSERR_CONTROLUNAVAIL;
    if (dwFrequency == DSBFREQUENCY_ORIGINAL)
        dwFrequency = m_wfx.nSamplesPerSec;
    if (dwFrequency < DSBFREQUENCY_MIN || dwFrequency > DSBFREQUENCY_MAX)
        return DSERR_INVALIDPARAM;
    m_dwFrequency = dwFrequency;
    PostStep();
    return DS_OK;
}

void CSoundBuffer::PostGain()
{
    if (!m_pData)
        return;
    MixCommand cmd = {};
    cmd.nKind = MIX_GAIN;
    cmd.nVoice = (uint16_t)m_nSlot;
    float fVolume = VolumeToGain(m_lVolume);
    PanToGains(m_lPan, &cmd.fGainL, &cmd.fGainR);
    if (m_lHitGain != 0)
        fVolume *= (float)std::pow(10.0, m_lHitGain / 2000.0);
    cmd.fGainL *= fVolume;
    cmd.fGainR *= fVolume;
    m_pDevice->Post(cmd);
}

void CSoundBuffer::PostStep()
{
    if (!m_pData)
        return;
    MixCommand cmd = {};
    cmd.nKind = MIX_STEP;
    cmd.nVoice = (uint16_t)m_nSlot;
    cmd.nValue = m_pDevice->StepFor(m_dwFrequency);
    m_pDevice->Post(cmd);
}

HRESULT CSoundBuffer::Restore()
{
    if (!m_pData)
        return DS_OK;
    HRESULT hr = m_pDevice->Reopen();
    if (FAILED(hr))
        return hr;
    m_nSeenLosses = m_pDevice->GetLossCount();
    m_bPlaying = false;
    return DS_OK;
}
