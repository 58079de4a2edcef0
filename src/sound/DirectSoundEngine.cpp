#include "sound/DirectSoundEngine.h"

#include "platform/SoundEnvironment.h"
#include "wave/FileUtil.h"
#include "wave/FormatConverter.h"
#include "wave/WaveFormat.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Set before main, so before any thread of any program that holds an engine
// (the program, its tests, the benchmarks): SDL's audio starts on a thread
// while others (fontconfig, GTK) read the environment.
const bool s_bSoundEnvironmentSet = (SetSoundEnvironment(), true);

const DWORD kVoiceCaps = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_GETCURRENTPOSITION2;

} // namespace

#ifndef TAKTWERK_MODULE_DIR
#define TAKTWERK_MODULE_DIR "lib/taktwerk"
#endif

// The module is looked for relative to the program, so an installed prefix
// can move: its private library folder (bin/../lib/<triplet>/taktwerk) first,
// then beside the program as in a build tree, and only then on the library path.
void* OpenMixerModule()
{
    char szExe[4096];
    ssize_t n = readlink("/proc/self/exe", szExe, sizeof(szExe) - 1);
    if (n > 0) {
        szExe[n] = 0;
        std::string strPath(szExe);
        size_t nSlash = strPath.rfind('/');
        if (nSlash != std::string::npos) {
            std::string strDir = strPath.substr(0, nSlash + 1);
            for (const std::string& strTry : {strDir + "../" TAKTWERK_MODULE_DIR "/" DSOUND_MODULE_NAME, strDir + DSOUND_MODULE_NAME})
                if (void* h = dlopen(strTry.c_str(), RTLD_NOW | RTLD_LOCAL))
                    return h;
        }
    }
    return dlopen(DSOUND_MODULE_NAME, RTLD_NOW | RTLD_LOCAL);
}

void PrepareSoundInBackground()
{
    // The module stays open: the engine opens it again and gets this one.
    if (void* hModule = OpenMixerModule())
        if (auto pfnPrepare = (void (*)())dlsym(hModule, "DirectSoundPrepare"))
            pfnPrepare();
}

namespace {

BOOL IsValidHandle(int nSample)
{
    return nSample >= 0 && nSample < MAX_SAMPLES;
}

} // namespace

CDirectSoundEngine::CDirectSoundEngine()
{
    Construct();
    void* hModule = OpenMixerModule();
    m_hDSoundDll = (HMODULE)hModule;
    if (hModule) {
        m_pfnDirectSoundCreate = (PFN_DIRECTSOUNDCREATE)dlsym(hModule, "DirectSoundCreate");
        m_pfnDirectSoundEnumerate = (PFN_DIRECTSOUNDENUMERATEA)dlsym(hModule, "DirectSoundEnumerateA");
        m_pfnDirectSoundGetPlayFrame = (PFN_DIRECTSOUNDGETPLAYFRAME)dlsym(hModule, "DirectSoundGetPlayFrame");
        m_pfnDirectSoundSetPlayFrame = (PFN_DIRECTSOUNDSETPLAYFRAME)dlsym(hModule, "DirectSoundSetPlayFrame");
        m_pfnDirectSoundSetPlayGain = (PFN_DIRECTSOUNDSETPLAYGAIN)dlsym(hModule, "DirectSoundSetPlayGain");
        m_pfnDirectSoundGetOutputDelay = (PFN_DIRECTSOUNDGETOUTPUTDELAY)dlsym(hModule, "DirectSoundGetOutputDelay");
        m_pfnDirectSoundGetErrorText = (PFN_DIRECTSOUNDGETERRORTEXT)dlsym(hModule, "DirectSoundGetErrorText");
    }
    if (m_pfnDirectSoundEnumerate)
        m_pfnDirectSoundEnumerate(&CDirectSoundEngine::EnumDeviceCallback, this);
}

CDirectSoundEngine::CDirectSoundEngine(PFN_DIRECTSOUNDCREATE pfnCreate, PFN_DIRECTSOUNDENUMERATEA pfnEnumerate,
                                       PFN_DIRECTSOUNDGETPLAYFRAME pfnGetPlayFrame,
                                       PFN_DIRECTSOUNDSETPLAYFRAME pfnSetPlayFrame)
{
    Construct();
    m_pfnDirectSoundCreate = pfnCreate;
    m_pfnDirectSoundEnumerate = pfnEnumerate;
    m_pfnDirectSoundGetPlayFrame = pfnGetPlayFrame;
    m_pfnDirectSoundSetPlayFrame = pfnSetPlayFrame;
    if (m_pfnDirectSoundEnumerate)
        m_pfnDirectSoundEnumerate(&CDirectSoundEngine::EnumDeviceCallback, this);
}

void CDirectSoundEngine::Construct()
{
    m_hDSoundDll = nullptr;
    m_pfnDirectSoundCreate = nullptr;
    m_pfnDirectSoundEnumerate = nullptr;
    m_pfnDirectSoundGetPlayFrame = nullptr;
    m_pfnDirectSoundSetPlayFrame = nullptr;
    m_pfnDirectSoundSetPlayGain = nullptr;
    m_pfnDirectSoundGetOutputDelay = nullptr;
    m_pfnDirectSoundGetErrorText = nullptr;
    m_hrOpen = DS_OK;
    m_pDirectSound = nullptr;
    m_pPrimaryBuffer = nullptr;
    for (int n = 0; n < MAX_SAMPLES; n++) {
        for (int v = 0; v < MAX_VOICES; v++)
            m_apVoice[n][v] = nullptr;
        m_pSample[n] = nullptr;
        m_nVoiceCount[n] = 0;
        m_nNextVoice[n] = 0;
        m_nSourceKind[n] = SOURCE_NONE;
        m_bStream[n] = FALSE;
    }
    InitPcmFormat(&m_wfxPrimary, BUILTIN_SAMPLE_RATE, 8, 1);
    m_hWnd = nullptr;
    m_bDeviceEnabled = FALSE;
    m_nSelectedDevice = -1;
}

// What ShutDown left (nothing, when the owner called it) is released by
// this class's own operations; a derived engine's are gone by now.
CDirectSoundEngine::~CDirectSoundEngine()
{
    CDirectSoundEngine::EnableDevice(FALSE);
    for (int n = 0; n < MAX_SAMPLES; n++)
        CDirectSoundEngine::FreeSample(n);
    while (m_deviceList.GetCount())
        delete static_cast<DeviceEntry*>(m_deviceList.RemoveHead());
    // The module stays mapped: SDL may keep threads of its own alive until
    // the process ends, and their code lives in it.
}

BOOL CDirectSoundEngine::EnumDeviceCallback(GUID* pGuid, LPCSTR pszDescription, LPCSTR pszModule, LPVOID pContext)
{
    auto* pEngine = static_cast<CDirectSoundEngine*>(pContext);
    DeviceEntry* pEntry = new DeviceEntry;
    pEntry->bHasGuid = pGuid != nullptr;
    if (pGuid)
        pEntry->guid = *pGuid;
    else
        std::memset(&pEntry->guid, 0, sizeof(GUID));
    pEntry->strDescription = pszDescription ? pszDescription : "";
    pEntry->strModule = pszModule ? pszModule : "";
    pEngine->m_deviceList.AddTail(pEntry);
    return TRUE;
}

int CDirectSoundEngine::GetDeviceCount()
{
    return m_deviceList.GetCount();
}

CWaveString CDirectSoundEngine::GetDeviceName(int nDevice)
{
    CPointerNode* pNode = nDevice >= 0 ? m_deviceList.FindIndex(nDevice) : nullptr;
    if (!pNode)
        return CWaveString();
    return static_cast<DeviceEntry*>(pNode->pData)->strDescription;
}

void CDirectSoundEngine::SelectDevice(int nDevice)
{
    if (nDevice < m_deviceList.GetCount())
        m_nSelectedDevice = nDevice;
}

int CDirectSoundEngine::GetSelectedDevice()
{
    return m_nSelectedDevice;
}

const GUID* CDirectSoundEngine::GetSelectedGuid()
{
    CPointerNode* pNode = m_nSelectedDevice >= 0 ? m_deviceList.FindIndex(m_nSelectedDevice) : nullptr;
    if (!pNode)
        return nullptr;
    DeviceEntry* pEntry = static_cast<DeviceEntry*>(pNode->pData);
    return pEntry->bHasGuid ? &pEntry->guid : nullptr;
}

void CDirectSoundEngine::Initialize(HINSTANCE, HWND hWnd, const WAVEFORMATEX* pwfxPrimary, DWORD)
{
    m_hWnd = hWnd;
    if (pwfxPrimary)
        std::memcpy(&m_wfxPrimary, pwfxPrimary, sizeof(WAVEFORMATEX));
    // A rate of 0 asks for the output device's own.
    m_bOwnRate = pwfxPrimary && pwfxPrimary->nSamplesPerSec == 0;
}

HRESULT CDirectSoundEngine::GetOpenError(std::string* pstrText) const
{
    if (pstrText)
        *pstrText = m_strOpenError;
    return m_hrOpen;
}

void CDirectSoundEngine::EnableDevice(BOOL bEnable)
{
    bEnable = bEnable ? TRUE : FALSE;
    if (bEnable == m_bDeviceEnabled)
        return;
    if (!bEnable) {
        StopAllSamples();
        for (int n = 0; n < MAX_SAMPLES; n++)
            for (int v = 0; v < MAX_VOICES; v++)
                if (m_apVoice[n][v]) {
                    m_apVoice[n][v]->Release();
                    m_apVoice[n][v] = nullptr;
                }
        if (m_pPrimaryBuffer) {
            m_pPrimaryBuffer->Release();
            m_pPrimaryBuffer = nullptr;
        }
        if (m_pDirectSound) {
            m_pDirectSound->Release();
            m_pDirectSound = nullptr;
        }
        m_bDeviceEnabled = FALSE;
        return;
    }
    if (!m_hWnd || !m_pfnDirectSoundCreate)
        return;
    m_hrOpen = m_pfnDirectSoundCreate(GetSelectedGuid(), &m_pDirectSound, nullptr);
    m_strOpenError.clear();
    if (FAILED(m_hrOpen) || !m_pDirectSound) {
        m_pDirectSound = nullptr;
        if (!FAILED(m_hrOpen))
            m_hrOpen = DSERR_NODRIVER;
        char szText[512] = "";
        if (m_pfnDirectSoundGetErrorText)
            m_pfnDirectSoundGetErrorText(szText, sizeof(szText));
        m_strOpenError = szText;
        return;
    }
    m_pDirectSound->SetCooperativeLevel(m_hWnd, DSSCL_PRIORITY);
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(DSBUFFERDESC);
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    if (SUCCEEDED(m_pDirectSound->CreateSoundBuffer(&desc, &m_pPrimaryBuffer, nullptr)) && m_pPrimaryBuffer) {
        WAVEFORMATEX wfxDevice = {};
        if (m_bOwnRate && SUCCEEDED(m_pPrimaryBuffer->GetFormat(&wfxDevice, sizeof(wfxDevice), nullptr)) &&
            wfxDevice.nSamplesPerSec)
            SetFormatRate(&m_wfxPrimary, wfxDevice.nSamplesPerSec);
        m_pPrimaryBuffer->SetFormat(&m_wfxPrimary);
    } else {
        m_pPrimaryBuffer = nullptr;
    }
    m_bDeviceEnabled = TRUE;
    // A new rate converts every sample once more; the same rate, none.
    PrepareMixes();
    for (int n = 0; n < MAX_SAMPLES; n++)
        CreateVoices(n, TRUE);
}

DWORD CDirectSoundEngine::GetMixRate()
{
    return m_wfxPrimary.nSamplesPerSec ? m_wfxPrimary.nSamplesPerSec : DEFAULT_OUTPUT_RATE;
}

BOOL CDirectSoundEngine::IsDeviceEnabled()
{
    return m_bDeviceEnabled;
}

BOOL CDirectSoundEngine::GetOutputFrame(ULONGLONG* pnFrame, DWORD* pnRate)
{
    return m_bDeviceEnabled && m_pfnDirectSoundGetPlayFrame &&
           SUCCEEDED(m_pfnDirectSoundGetPlayFrame(m_pDirectSound, pnFrame, pnRate)) && *pnRate;
}

DWORD CDirectSoundEngine::GetOutputDelayFrames()
{
    DWORD nFrames = 0;
    if (!m_bDeviceEnabled || !m_pfnDirectSoundGetOutputDelay ||
        FAILED(m_pfnDirectSoundGetOutputDelay(m_pDirectSound, &nFrames)))
        return 0;
    return nFrames;
}

DSBUFFERDESC SampleBufferDesc(const SampleRecord* pRec, DWORD dwCaps, DWORD cbBuffer, WAVEFORMATEX* pwfx)
{
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(DSBUFFERDESC);
    desc.dwFlags = dwCaps;
    if (pRec->dwFlags & SAMPLE_STICKYFOCUS)
        desc.dwFlags |= DSBCAPS_STICKYFOCUS;
    if (pRec->dwFlags & SAMPLE_GLOBALFOCUS)
        desc.dwFlags |= DSBCAPS_GLOBALFOCUS;
    if (pRec->dwFlags & SAMPLE_SOFTWARE)
        desc.dwFlags |= DSBCAPS_LOCSOFTWARE;
    desc.dwBufferBytes = cbBuffer;
    desc.lpwfxFormat = pwfx;
    return desc;
}

void SetVoiceSettings(IDirectSoundBuffer* pVoice, long lPan, long lVolume, DWORD dwFrequency)
{
    if (lPan != SOUND_UNCHANGED)
        pVoice->SetPan(lPan);
    if (lVolume != SOUND_UNCHANGED)
        pVoice->SetVolume(lVolume);
    if (dwFrequency != SOUND_UNCHANGED)
        pVoice->SetFrequency(dwFrequency);
}

void CDirectSoundEngine::CreateVoices(int nSample, BOOL bRestart)
{
    if (!m_bDeviceEnabled || !IsValidHandle(nSample) || !m_pSample[nSample])
        return;
    if (m_bStream[nSample])
        return CreateStreamVoice(nSample, bRestart);
    SampleRecord* pRec = m_pSample[nSample];
    pRec->pBlock->Lock();
    WAVEFORMATEX wfx = pRec->pMix ? pRec->wfxMix : pRec->wfxPlay;
    const DWORD cbVoice = pRec->pMix ? (DWORD)pRec->pMix->size() : pRec->cbPlay;
    DSBUFFERDESC desc = SampleBufferDesc(pRec, kVoiceCaps | DSBCAPS_STATIC, cbVoice, &wfx);
    IDirectSoundBuffer*& pVoice0 = m_apVoice[nSample][0];
    if (pVoice0) {
        FillStatic(nSample, pVoice0, FALSE);
    } else if (SUCCEEDED(m_pDirectSound->CreateSoundBuffer(&desc, &pVoice0, nullptr)) && pVoice0) {
        FillStatic(nSample, pVoice0, TRUE);
        for (int v = 1; v < m_nVoiceCount[nSample]; v++)
            if (FAILED(m_pDirectSound->DuplicateSoundBuffer(pVoice0, &m_apVoice[nSample][v])))
                m_apVoice[nSample][v] = nullptr;
    } else {
        pVoice0 = nullptr;
    }
    pRec->pBlock->Unlock();
}

void CDirectSoundEngine::FillStatic(int nSample, IDirectSoundBuffer* pBuffer, BOOL bZeroFirst)
{
    SampleRecord* pRec = m_pSample[nSample];
    void* pvPart1 = nullptr;
    DWORD cbPart1 = 0;
    if (pRec->pMix) {
        if (FAILED(pBuffer->Lock(0, (DWORD)pRec->pMix->size(), &pvPart1, &cbPart1, nullptr, nullptr, 0)))
            return;
        std::memcpy(pvPart1, pRec->pMix->data(), std::min<size_t>(cbPart1, pRec->pMix->size()));
        TouchPages(pvPart1, cbPart1);
        pBuffer->Unlock(pvPart1, cbPart1, nullptr, 0);
        return;
    }
    if (FAILED(pBuffer->Lock(0, pRec->cbPlay, &pvPart1, &cbPart1, nullptr, nullptr, 0)))
        return;
    if (bZeroFirst)
        std::memset(pvPart1, pRec->wfxPlay.wBitsPerSample == 8 ? 0x80 : 0, cbPart1);
    OpenConverter(nSample);
    if (pRec->pConverter)
        pRec->pConverter->Read(pvPart1, cbPart1);
    CloseConverter(nSample);
    TouchPages(pvPart1, cbPart1);
    pBuffer->Unlock(pvPart1, cbPart1, nullptr, 0);
}

BOOL CDirectSoundEngine::HasVoices(int nSample) const
{
    return IsValidHandle(nSample) && m_nSourceKind[nSample] != SOURCE_NONE && m_apVoice[nSample][0];
}

void CDirectSoundEngine::PlaySample(int nSample, long lPosition, long lPan, long lVolume, DWORD dwFrequency,
                                    BOOL bLoop)
{
    if (!m_bDeviceEnabled || !HasVoices(nSample))
        return;
    // The hit's own gain holds for this trigger only.
    BOOL bGain = m_lPlayGain != 0 && m_pfnDirectSoundSetPlayGain;
    if (bGain)
        m_pfnDirectSoundSetPlayGain(m_pDirectSound, std::clamp<long>(m_lPlayGain, DSBPLAYGAIN_MIN, DSBPLAYGAIN_MAX));
    PlayVoiceOf(nSample, lPosition, lPan, lVolume, dwFrequency, bLoop);
    if (bGain)
        m_pfnDirectSoundSetPlayGain(m_pDirectSound, 0);
}

void CDirectSoundEngine::PlayVoiceOf(int nSample, long lPosition, long lPan, long lVolume, DWORD dwFrequency,
                                     BOOL bLoop)
{
    if (m_bStream[nSample])
        return PlayStream(nSample, lPosition, lPan, lVolume, dwFrequency, bLoop);
    int nCount = m_nVoiceCount[nSample] > 0 ? m_nVoiceCount[nSample] : 1;
    IDirectSoundBuffer* pVoice = nullptr;
    for (int i = 0; i < MAX_VOICES && !pVoice; i++) {
        m_nNextVoice[nSample] = (m_nNextVoice[nSample] + 1) % nCount;
        pVoice = m_apVoice[nSample][m_nNextVoice[nSample]];
    }
    if (!pVoice)
        return;
    // The whole trigger (stop, position, levels, play) falls on one frame.
    BOOL bTimed = m_nPlayFrame >= 0 && m_pfnDirectSoundSetPlayFrame;
    if (bTimed)
        m_pfnDirectSoundSetPlayFrame(m_pDirectSound, m_nPlayFrame);
    DWORD dwStatus = 0;
    if (SUCCEEDED(pVoice->GetStatus(&dwStatus)) && (dwStatus & DSBSTATUS_PLAYING))
        pVoice->Stop();
    if (lPosition != -1)
        pVoice->SetCurrentPosition(ToVoiceBytes(nSample, (DWORD)lPosition));
    SetVoiceSettings(pVoice, lPan, lVolume, ToVoiceFrequency(nSample, dwFrequency));
    PlayVoice(nSample, pVoice, bLoop ? DSBPLAY_LOOPING : 0);
    if (bTimed)
        m_pfnDirectSoundSetPlayFrame(m_pDirectSound, -1);
}

// A lost buffer is restored and rewritten once, then the play is retried.
BOOL CDirectSoundEngine::PlayVoice(int nSample, IDirectSoundBuffer* pVoice, DWORD dwFlags)
{
    HRESULT hr = pVoice->Play(0, 0, dwFlags);
    if (hr != DSERR_BUFFERLOST)
        return SUCCEEDED(hr);
    for (int v = 0; v < m_nVoiceCount[nSample]; v++)
        if (m_apVoice[nSample][v] && FAILED(m_apVoice[nSample][v]->Restore()))
            return FALSE;
    CreateVoices(nSample, FALSE);
    return SUCCEEDED(pVoice->Play(0, 0, dwFlags));
}

void CDirectSoundEngine::StopSample(int nSample)
{
    if (!IsValidHandle(nSample) || !m_bDeviceEnabled)
        return;
    if (m_bStream[nSample] || m_nSourceKind[nSample] == SOURCE_NONE) {
        if (m_apVoice[nSample][0])
            m_apVoice[nSample][0]->Stop();
        return;
    }
    for (int v = 0; v < m_nVoiceCount[nSample] && v < MAX_VOICES; v++)
        if (m_apVoice[nSample][v])
            m_apVoice[nSample][v]->Stop();
}

void CDirectSoundEngine::StopAllSamples()
{
    for (int n = 0; n < MAX_SAMPLES; n++)
        StopSample(n);
}

BOOL CDirectSoundEngine::IsPlaying(int nSample)
{
    if (!IsValidHandle(nSample) || !m_bDeviceEnabled || m_nSourceKind[nSample] == SOURCE_NONE)
        return FALSE;
    for (int v = 0; v < MAX_VOICES; v++) {
        DWORD dwStatus = 0;
        if (m_apVoice[nSample][v] && SUCCEEDED(m_apVoice[nSample][v]->GetStatus(&dwStatus)) &&
            (dwStatus & DSBSTATUS_PLAYING))
            return TRUE;
    }
    return FALSE;
}

long CDirectSoundEngine::GetVolume(int nSample)
{
    LONG lVolume = 0;
    if (!HasVoices(nSample) || FAILED(m_apVoice[nSample][0]->GetVolume(&lVolume)))
        return 0;
    return lVolume;
}

void CDirectSoundEngine::SetVolume(int nSample, long lVolume)
{
    if (!IsValidHandle(nSample) || m_nSourceKind[nSample] == SOURCE_NONE)
        return;
    for (int v = 0; v < MAX_VOICES; v++)
        if (m_apVoice[nSample][v])
            m_apVoice[nSample][v]->SetVolume(lVolume);
}

long CDirectSoundEngine::GetPan(int nSample)
{
    LONG lPan = 0;
    if (!HasVoices(nSample) || FAILED(m_apVoice[nSample][0]->GetPan(&lPan)))
        return 0;
    return lPan;
}

void CDirectSoundEngine::SetPan(int nSample, long lPan)
{
    if (!IsValidHandle(nSample) || m_nSourceKind[nSample] == SOURCE_NONE)
        return;
    for (int v = 0; v < MAX_VOICES; v++)
        if (m_apVoice[nSample][v])
            m_apVoice[nSample][v]->SetPan(lPan);
}

DWORD CDirectSoundEngine::GetFrequency(int nSample)
{
    DWORD dwFrequency = 0;
    if (!HasVoices(nSample) || FAILED(m_apVoice[nSample][0]->GetFrequency(&dwFrequency)))
        return 0;
    const SampleRecord* pRec = m_pSample[nSample];
    if (pRec && pRec->pMix)
        return (DWORD)(((uint64_t)dwFrequency * pRec->wfxPlay.nSamplesPerSec + pRec->wfxMix.nSamplesPerSec / 2) /
                       pRec->wfxMix.nSamplesPerSec);
    return dwFrequency;
}

void CDirectSoundEngine::SetFrequency(int nSample, DWORD dwFrequency)
{
    if (HasVoices(nSample))
        m_apVoice[nSample][0]->SetFrequency(ToVoiceFrequency(nSample, dwFrequency));
}

DWORD CDirectSoundEngine::GetPosition(int nSample)
{
    DWORD dwPlay = 0;
    if (HasVoices(nSample) && m_bStream[nSample])
        return GetStreamPosition(nSample);
    if (!HasVoices(nSample) || FAILED(m_apVoice[nSample][0]->GetCurrentPosition(&dwPlay, nullptr)))
        return 0;
    return FromVoiceBytes(nSample, dwPlay);
}

void CDirectSoundEngine::SetPosition(int nSample, DWORD dwPosition)
{
    if (!IsValidHandle(nSample) || m_nSourceKind[nSample] == SOURCE_NONE)
        return;
    if (m_bStream[nSample])
        return SetStreamPosition(nSample, dwPosition);
    for (int v = 0; v < MAX_VOICES; v++)
        if (m_apVoice[nSample][v])
            m_apVoice[nSample][v]->SetCurrentPosition(ToVoiceBytes(nSample, dwPosition));
}

DWORD CDirectSoundEngine::GetOutputCaps()
{
    IDirectSound* pDS = m_bDeviceEnabled ? m_pDirectSound : nullptr;
    IDirectSound* pTemporary = nullptr;
    if (!pDS && m_pfnDirectSoundCreate && SUCCEEDED(m_pfnDirectSoundCreate(GetSelectedGuid(), &pTemporary, nullptr)))
        pDS = pTemporary;
    if (!pDS)
        return 0;
    DSCAPS caps = {};
    caps.dwSize = sizeof(DSCAPS);
    DWORD dwResult = 0;
    if (SUCCEEDED(pDS->GetCaps(&caps))) {
        dwResult = (caps.dwFlags & 0x0F) | ((caps.dwFlags & 0xF00) >> 4) | ((caps.dwFlags & DSCAPS_EMULDRIVER) << 11);
    }
    dwResult |= CAPS_DIRECTSOUND;
    if (pTemporary)
        pTemporary->Release();
    return dwResult;
}

namespace {

BOOL HasSourceInfo(const CDirectSoundEngine& e, int n)
{
    return IsValidHandle(n) && e.m_nVoiceCount[n] != 0 &&
           (e.m_nSourceKind[n] == SOURCE_FILE || e.m_nSourceKind[n] == SOURCE_RESOURCE ||
            e.m_nSourceKind[n] == SOURCE_MEMORY) &&
           e.m_pSample[n];
}

} // namespace

DWORD CDirectSoundEngine::GetSampleRate(int nSample)
{
    return HasSourceInfo(*this, nSample) ? m_pSample[nSample]->pwfxSource->nSamplesPerSec : 0;
}

int CDirectSoundEngine::GetBitsPerSample(int nSample)
{
    return HasSourceInfo(*this, nSample) ? m_pSample[nSample]->pwfxSource->wBitsPerSample : 0;
}

int CDirectSoundEngine::GetChannels(int nSample)
{
    return HasSourceInfo(*this, nSample) ? m_pSample[nSample]->pwfxSource->nChannels : 0;
}

DWORD CDirectSoundEngine::GetDataSize(int nSample)
{
    return HasSourceInfo(*this, nSample) ? m_pSample[nSample]->cbData : 0;
}

DWORD CDirectSoundEngine::GetFrameCount(int nSample)
{
    if (!HasSourceInfo(*this, nSample) || !m_pSample[nSample]->wfxPlay.nBlockAlign)
        return 0;
    return m_pSample[nSample]->cbPlay / m_pSample[nSample]->wfxPlay.nBlockAlign;
}

int CDirectSoundEngine::GetFrameSize(int nSample)
{
    if (!HasSourceInfo(*this, nSample))
        return 0;
    switch (GetPcmFormatCode(m_pSample[nSample]->pwfxSource)) {
    case 1:
        return 1;
    case 2:
    case 3:
        return 2;
    case 4:
        return 4;
    default:
        return 0;
    }
}
