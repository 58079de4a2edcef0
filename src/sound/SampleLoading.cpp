// The sample side of the engine: handles, the three loads, the wave image
// parser and the converter that writes a sample's buffers.
#include "sound/DirectSoundEngine.h"

#include "wave/BlockStream.h"
#include "wave/FileStream.h"
#include "wave/Wave.h"
#include "wave/FormatConverter.h"
#include "wave/WaveFormat.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

BOOL IsValidHandle(int nSample)
{
    return nSample >= 0 && nSample < MAX_SAMPLES;
}

// What all loaded samples together may hold once played out. A file's own
// byte rate cannot be trusted, so the real size is measured, and a pattern
// of tiny files claiming hours of sound stops here instead of taking the
// machine's memory.
const DWORD kMaxLoadedBytes = 128u << 20;

// What a sound buffer holds as it is: 8- or 16-bit PCM, mono or stereo.
BOOL IsBufferFormat(const WAVEFORMATEX* pwfx)
{
    return (pwfx->nChannels == 1 || pwfx->nChannels == 2) && (pwfx->wBitsPerSample == 8 || pwfx->wBitsPerSample == 16) &&
           pwfx->nBlockAlign == pwfx->nChannels * pwfx->wBitsPerSample / 8;
}

// A PCM record whose frames cannot be counted cannot be played either.
BOOL HasWholeFrames(const WAVEFORMATEX* pwfx)
{
    return pwfx->nChannels && pwfx->nBlockAlign && pwfx->nSamplesPerSec;
}

// The format record, the data's place and size and the played format of the
// wave image in pImage, into pRec; FALSE for an image the wave readers refuse.
BOOL TakeWaveLayout(SampleRecord* pRec, CWaveStream* pImage)
{
    CWave wave(0, nullptr);
    DWORD dwDataOffset = 0;
    if (!ReadWaveLayout(pImage, wave, &dwDataOffset))
        return FALSE;
    pRec->pwfxSource = wave.m_pFormat;
    wave.m_pFormat = nullptr;
    pRec->dwDataOffset = dwDataOffset;
    pRec->cbData = wave.m_cbData;
    return GetPlaybackFormat(pRec->pwfxSource, pRec->cbData, TRUE, &pRec->wfxPlay, &pRec->cbPlay);
}

} // namespace

BOOL GetPlaybackFormat(const WAVEFORMATEX* pwfxSource, DWORD cbData, BOOL bRound, WAVEFORMATEX* pwfxPlay,
                       DWORD* pcbPlay)
{
    if (pwfxSource->wFormatTag == WAVE_FORMAT_PCM) {
        if (!HasWholeFrames(pwfxSource))
            return FALSE;
        if (IsBufferFormat(pwfxSource)) {
            std::memcpy(pwfxPlay, pwfxSource, sizeof(WAVEFORMATEX));
            *pcbPlay = cbData;
            return TRUE;
        }
        // 24- and 32-bit or many-channel PCM gets no sound buffer of its own
        // format: it plays as 16-bit mono or stereo, frame for frame.
        InitPcmFormat(pwfxPlay, pwfxSource->nSamplesPerSec, 16, pwfxSource->nChannels == 1 ? 1 : 2);
        uint64_t cbPlay = (uint64_t)(cbData / pwfxSource->nBlockAlign) * pwfxPlay->nBlockAlign;
        if (cbPlay > 0xFFFFFFFFull)
            return FALSE;
        *pcbPlay = (DWORD)cbPlay;
        return TRUE;
    }
    if (!pwfxSource->nAvgBytesPerSec || !pwfxSource->nChannels || !pwfxSource->nSamplesPerSec)
        return FALSE;
    InitPcmFormat(pwfxPlay, pwfxSource->nSamplesPerSec, 16, pwfxSource->nChannels);
    uint64_t cbPlay = (uint64_t)cbData * pwfxPlay->nAvgBytesPerSec / pwfxSource->nAvgBytesPerSec;
    if (bRound && pwfxPlay->nBlockAlign)
        cbPlay = (cbPlay + pwfxPlay->nBlockAlign - 1) / pwfxPlay->nBlockAlign * pwfxPlay->nBlockAlign;
    if (cbPlay > 0xFFFFFFFFull)
        return FALSE;
    *pcbPlay = (DWORD)cbPlay;
    return TRUE;
}

int CDirectSoundEngine::AllocSample()
{
    for (int n = 0; n < MAX_SAMPLES; n++) {
        if (m_nVoiceCount[n] == 0) {
            m_nVoiceCount[n] = -1;
            return n;
        }
    }
    return -1;
}

void CDirectSoundEngine::FreeSample(int nSample)
{
    if (!IsValidHandle(nSample))
        return;
    UnloadSample(nSample);
    m_nVoiceCount[nSample] = 0;
}

void CDirectSoundEngine::UnloadSample(int nSample)
{
    if (!IsValidHandle(nSample))
        return;
    for (int v = 0; v < MAX_VOICES; v++) {
        if (m_apVoice[nSample][v]) {
            m_apVoice[nSample][v]->Stop();
            m_apVoice[nSample][v]->Release();
            m_apVoice[nSample][v] = nullptr;
        }
    }
    SampleRecord* pRec = m_pSample[nSample];
    if (!pRec)
        return;
    CloseConverter(nSample);
    DropMix(pRec);
    delete[] reinterpret_cast<BYTE*>(pRec->pwfxSource);
    delete pRec->pBlock;
    delete pRec;
    m_pSample[nSample] = nullptr;
}

BOOL CDirectSoundEngine::IsSampleLoaded(int nSample)
{
    return IsValidHandle(nSample) && m_pSample[nSample] != nullptr;
}

// Steps 2 to 4 of every load: the old sample goes, the new record comes.
int CDirectSoundEngine::BeginLoad(int nSample, BOOL bStream, int nVoices, int nSourceKind)
{
    UnloadSample(nSample);
    m_bStream[nSample] = bStream ? TRUE : FALSE;
    m_nVoiceCount[nSample] = bStream ? 1 : std::clamp(nVoices, 1, MAX_VOICES);
    m_nSourceKind[nSample] = nSourceKind;
    m_pSample[nSample] = new (std::nothrow) SampleRecord();
    return m_pSample[nSample] ? LOAD_OK : LOAD_BADARG;
}

// Bytes the other loaded samples play out, this one left aside.
DWORD CDirectSoundEngine::LoadedBytesBesides(int nSample) const
{
    uint64_t cb = 0;
    for (int n = 0; n < MAX_SAMPLES; n++)
        if (n != nSample && m_pSample[n] && !m_bStream[n])
            cb += m_pSample[n]->cbPlay;
    return cb > kMaxLoadedBytes ? kMaxLoadedBytes : (DWORD)cb;
}

// The played size of compressed data is what its converter really delivers;
// the estimate from the file's byte rate only stands for streamed samples,
// which get no buffer of that size. Data the converter cannot read plays as
// nothing. FALSE when the sound would not fit beside the loaded ones.
BOOL CDirectSoundEngine::MeasurePlayback(int nSample, BOOL bRound)
{
    SampleRecord* pRec = m_pSample[nSample];
    DWORD cbRoom = kMaxLoadedBytes - LoadedBytesBesides(nSample);
    if (m_bStream[nSample])
        return TRUE;
    if (pRec->pwfxSource->wFormatTag == WAVE_FORMAT_PCM)
        return pRec->cbPlay <= cbRoom;
    OpenConverter(nSample);
    uint64_t cbOut = 0;
    if (pRec->pConverter) {
        static BYTE s_abScratch[1 << 16];
        DWORD cb;
        while (cbOut <= cbRoom && (cb = pRec->pConverter->Read(s_abScratch, sizeof(s_abScratch))) != 0)
            cbOut += cb;
    }
    CloseConverter(nSample);
    DWORD dwAlign = pRec->wfxPlay.nBlockAlign ? pRec->wfxPlay.nBlockAlign : 1;
    if (bRound)
        cbOut = (cbOut + dwAlign - 1) / dwAlign * dwAlign;
    if (cbOut > cbRoom)
        return FALSE;
    pRec->cbPlay = (DWORD)cbOut;
    return TRUE;
}

// Steps 8 to 12: flags, the block unmapped until voices are written, the
// voices at once when the device is open.
int CDirectSoundEngine::FinishLoad(int nSample, DWORD dwFlags)
{
    SampleRecord* pRec = m_pSample[nSample];
    pRec->dwFlags = dwFlags;
    pRec->pBlock->Unlock();
    if (m_bStream[nSample])
        OpenConverter(nSample);
    if (m_bDeviceEnabled) {
        PrepareMix(nSample);
        CreateVoices(nSample, TRUE);
    }
    return LOAD_OK;
}

int CDirectSoundEngine::LoadSampleFile(int nSample, const char* pszFileName, BOOL bStream, int nVoices, DWORD dwFlags)
{
    if (!IsValidHandle(nSample) || !pszFileName)
        return LOAD_BADARG;
    if (BeginLoad(nSample, bStream, nVoices, SOURCE_FILE) != LOAD_OK)
        return LOAD_BADARG;
    // A streamed file is read a ring's worth at a time as it plays, so a
    // long one costs neither the time nor the memory of reading it whole.
    if (bStream) {
        CReadOnlyFile* pFile = new (std::nothrow) CReadOnlyFile(pszFileName);
        m_pSample[nSample]->pBlock = pFile;
        if (!pFile || pFile->GetFd() < 0) {
            UnloadSample(nSample);
            return LOAD_NOFILE;
        }
        if (!ParseWaveFile(nSample))
            return LOAD_BADWAVE;
        return FinishLoad(nSample, dwFlags);
    }
    CDataBlock* pBlock = new (std::nothrow) CMappedFile(0, pszFileName, FALSE, nullptr, TRUE, TRUE);
    m_pSample[nSample]->pBlock = pBlock;
    if (!pBlock || !pBlock->m_pData) {
        UnloadSample(nSample);
        return LOAD_NOFILE;
    }
    if (!ParseWaveImage(nSample))
        return LOAD_BADWAVE;
    return FinishLoad(nSample, dwFlags);
}

int CDirectSoundEngine::LoadSampleResource(int nSample, HINSTANCE hInstance, LPCSTR pszName, int nVoices,
                                           DWORD dwFlags)
{
    if (!IsValidHandle(nSample))
        return LOAD_BADARG;
    if (BeginLoad(nSample, FALSE, nVoices, SOURCE_RESOURCE) != LOAD_OK)
        return LOAD_BADARG;
    CDataBlock* pBlock = new (std::nothrow) CResourceBlock(hInstance, pszName, "WAVE");
    m_pSample[nSample]->pBlock = pBlock;
    if (!pBlock || !pBlock->m_pData) {
        UnloadSample(nSample);
        return LOAD_NORESOURCE;
    }
    if (!ParseWaveImage(nSample))
        return LOAD_BADWAVE;
    return FinishLoad(nSample, dwFlags);
}

int CDirectSoundEngine::LoadSampleData(int nSample, BOOL bStream, const WAVEFORMATEX* pwfx, const void* pData,
                                       DWORD cbData, int nVoices, DWORD dwFlags)
{
    if (!IsValidHandle(nSample) || !cbData || !pData)
        return LOAD_BADARG;
    if (BeginLoad(nSample, bStream, nVoices, SOURCE_MEMORY) != LOAD_OK)
        return LOAD_BADARG;
    SampleRecord* pRec = m_pSample[nSample];
    pRec->pBlock = new (std::nothrow) CMemoryBlock(const_cast<void*>(pData), cbData, FALSE, FALSE);
    if (!pRec->pBlock || !pRec->pBlock->m_pData) {
        UnloadSample(nSample);
        return LOAD_BADARG;
    }
    if (!pwfx) {
        if (!ParseWaveImage(nSample))
            return LOAD_BADWAVE;
        return FinishLoad(nSample, dwFlags);
    }
    pRec->pwfxSource = CopyWaveFormat(pwfx);
    pRec->cbData = cbData;
    pRec->dwDataOffset = 0;
    if (!pRec->pwfxSource || !GetPlaybackFormat(pRec->pwfxSource, cbData, FALSE, &pRec->wfxPlay, &pRec->cbPlay) ||
        !MeasurePlayback(nSample, FALSE)) {
        UnloadSample(nSample);
        return LOAD_BADWAVE;
    }
    return FinishLoad(nSample, dwFlags);
}

// Reads the format and finds the data of the RIFF image in the sample's
// block, by the same rules as every other reader of wave files.
BOOL CDirectSoundEngine::ParseWaveImage(int nSample)
{
    SampleRecord* pRec = m_pSample[nSample];
    CMemoryBlock* pView = new (std::nothrow) CMemoryBlock(pRec->pBlock->m_pData, pRec->pBlock->m_cbSize, FALSE, FALSE);
    CBlockStream* pImage = pView ? new (std::nothrow) CBlockStream(pView, TRUE) : nullptr;
    if (!pImage) {
        delete pView;
        UnloadSample(nSample);
        return FALSE;
    }
    BOOL bOk = TakeWaveLayout(pRec, pImage);
    delete pImage;
    if (!bOk || !MeasurePlayback(nSample, TRUE)) {
        UnloadSample(nSample);
        return FALSE;
    }
    return TRUE;
}

// The same reading as ParseWaveImage, through pread on a file that is not
// in memory; only the header and the format are read.
BOOL CDirectSoundEngine::ParseWaveFile(int nSample)
{
    SampleRecord* pRec = m_pSample[nSample];
    auto* pFile = static_cast<CReadOnlyFile*>(pRec->pBlock);
    CFileStream image(pFile->GetFd(), 0, pFile->m_cbSize);
    if (!TakeWaveLayout(pRec, &image) || !MeasurePlayback(nSample, TRUE)) {
        UnloadSample(nSample);
        return FALSE;
    }
    return TRUE;
}

BOOL CDirectSoundEngine::IsSourceCutShort(int nSample)
{
    return IsSampleLoaded(nSample) && m_pSample[nSample]->pFileStream &&
           m_pSample[nSample]->pFileStream->IsCutShort();
}

void CDirectSoundEngine::OpenConverter(int nSample, const WAVEFORMATEX* pwfxTarget)
{
    SampleRecord* pRec = m_pSample[nSample];
    const WAVEFORMATEX* pwfxTo = pwfxTarget ? pwfxTarget : &pRec->wfxPlay;
    if (!pRec || pRec->pConverter)
        return;
    if (pRec->pBlock->m_nBlockKind == BLOCK_READ_FILE) {
        auto* pFile = static_cast<CReadOnlyFile*>(pRec->pBlock);
        CFileStream* pStream = new (std::nothrow) CFileStream(pFile->GetFd(), pRec->dwDataOffset, pRec->cbData);
        if (!pStream)
            return;
        pRec->pConverter = new (std::nothrow) CFormatConverter(pRec->pwfxSource, pwfxTo, pStream, TRUE);
        if (pRec->pConverter)
            pRec->pFileStream = pStream;
        else
            delete pStream;
        pRec->pBlock->Lock(); // matched by CloseConverter's Unlock; a file block counts nothing
        return;
    }
    pRec->pBlock->Lock();
    if (!pRec->pBlock->m_pData) {
        pRec->pBlock->Unlock();
        return;
    }
    CMemoryBlock* pView = new (std::nothrow)
        CMemoryBlock(pRec->pBlock->m_pData + pRec->dwDataOffset, pRec->cbData, FALSE, FALSE);
    CBlockStream* pStream = pView ? new (std::nothrow) CBlockStream(pView, TRUE) : nullptr;
    if (!pStream) {
        delete pView;
        pRec->pBlock->Unlock();
        return;
    }
    pRec->pConverter = new (std::nothrow) CFormatConverter(pRec->pwfxSource, pwfxTo, pStream, TRUE);
    if (!pRec->pConverter) {
        delete pStream;
        pRec->pBlock->Unlock();
    }
}

void CDirectSoundEngine::CloseConverter(int nSample)
{
    SampleRecord* pRec = m_pSample[nSample];
    if (!pRec || !pRec->pConverter)
        return;
    delete pRec->pConverter;
    pRec->pConverter = nullptr;
    pRec->pFileStream = nullptr;
    pRec->pBlock->Unlock();
}
