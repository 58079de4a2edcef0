// Playback of a CWave: five buffers kept in the output device's queue, each
// refilled from the converted source as the device hands it back.
#include "wave/WaveWindows.h"

#include "platform/kernel/Kernel.h"
#include "wave/BlockStream.h"
#include "wave/FormatConverter.h"

#include <cstring>

LRESULT WavePlayWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg != MM_WOM_DONE)
        return DefWindowProc(hWnd, uMsg, wParam, lParam);
    CWave* pWave = reinterpret_cast<CWave*>(GetWindowLongPtr(hWnd, 0));
    WAVEHDR* pHeader = reinterpret_cast<WAVEHDR*>(lParam);
    if (!pWave || !pWave->m_pDevice)
        return 0;
    WavePlayContext* c = static_cast<WavePlayContext*>(pWave->m_pDevice);
    if (pHeader->dwUser != 0 && !c->bLoop) {
        pWave->Stop();
        return 0;
    }
    if (pWave->FillPlayBuffer(pHeader) > 0)
        waveOutWrite((HWAVEOUT)wParam, pHeader, sizeof(WAVEHDR));
    return 0;
}

DWORD CWave::FillPlayBuffer(WAVEHDR* pHeader)
{
    WavePlayContext* c = static_cast<WavePlayContext*>(m_pDevice);
    DWORD cbFilled = 0;
    DWORD n;
    do {
        n = c->pSource->Read(pHeader->lpData + cbFilled, c->cbBuffer - cbFilled);
        if (n == 0) {
            if (c->pSource->IsEOF() && c->dwTotal == -1)
                c->dwTotal = (LONG)(c->cbCounted / c->dwDivisor);
            if (c->bLoop) {
                c->pSource->Seek(0, STREAM_SEEK_SET);
                n = c->pSource->Read(pHeader->lpData + cbFilled, c->cbBuffer - cbFilled);
            }
        }
        if (c->dwTotal == -1)
            c->cbCounted += n;
        cbFilled += n;
    } while (cbFilled < c->cbBuffer && n != 0);
    if (c->pSource->IsEOF())
        pHeader->dwUser = 1;
    pHeader->dwBufferLength = cbFilled;
    return cbFilled;
}

BOOL CWave::IsDeviceLost() const
{
    if (m_nDeviceMode == WAVE_DEVICE_PLAYING && m_pDevice)
        return waveOutIsLost(static_cast<const WavePlayContext*>(m_pDevice)->hWaveOut);
    if (m_nDeviceMode == WAVE_DEVICE_RECORDING && m_pDevice)
        return waveInIsLost(static_cast<const WaveRecordContext*>(m_pDevice)->hWaveIn);
    return FALSE;
}

void CWave::StopOutput()
{
    WavePlayContext* c = static_cast<WavePlayContext*>(m_pDevice);
    if (!c)
        return;
    if (c->hWaveOut) {
        waveOutReset(c->hWaveOut);
        for (WAVEHDR* pHeader : c->apHeaders)
            if (pHeader && (pHeader->dwFlags & WHDR_PREPARED))
                waveOutUnprepareHeader(c->hWaveOut, pHeader, sizeof(WAVEHDR));
        waveOutClose(c->hWaveOut);
        Sleep(0);
    }
    DestroyWindow(c->hWnd);
    delete c->pSource;
    FreeWaveHeaders(c->apHeaders, WAVE_PLAY_BUFFERS);
    GlobalFree(c);
    m_pDevice = nullptr;
    m_nDeviceMode = WAVE_DEVICE_IDLE;
}

UINT CWave::Play(BOOL bLoop, UINT uDeviceId)
{
    if (m_nDeviceMode != WAVE_DEVICE_IDLE)
        Stop();
    if (m_nState != WAVE_LOADED || !m_pFormat)
        return MMSYSERR_INVALPARAM;
    WAVEFORMATEX wfxPlay;
    GetPlayFormat(m_pFormat, &wfxPlay);
    CWaveStream* pSource = new CFormatConverter(
        m_pFormat, &wfxPlay, new CBlockStream(new CMemoryBlock(m_pData, m_cbData, FALSE, TRUE), TRUE), TRUE);
    if (!pSource->IsOpen()) {
        delete pSource;
        return WAVERR_BADFORMAT;
    }
    HWND hWnd = CreateWaveWindow("waveClassPlay", this);
    if (!hWnd) {
        delete pSource;
        return MMSYSERR_ERROR;
    }

    WavePlayContext* c = static_cast<WavePlayContext*>(GlobalAlloc(GPTR, sizeof(WavePlayContext)));
    c->hWnd = hWnd;
    c->uDeviceId = uDeviceId;
    c->cbFrame = wfxPlay.nBlockAlign;
    c->bLoop = bLoop;
    c->pSource = pSource;
    c->cbBuffer = WaveBufferBytes(&wfxPlay, WAVE_PLAY_BUFFERS_PER_SECOND);
    c->dwTotal = -1;
    c->cbCounted = 0;
    c->dwDivisor = wfxPlay.nBlockAlign;
    m_pDevice = c;
    m_nDeviceMode = WAVE_DEVICE_PLAYING;

    MMRESULT mr = waveOutOpen(&c->hWaveOut, uDeviceId, &wfxPlay, (DWORD_PTR)hWnd, 0, CALLBACK_WINDOW);
    if (mr != MMSYSERR_NOERROR) {
        c->hWaveOut = nullptr;
        StopOutput();
        return mr;
    }
    // Each buffer goes out as soon as it is filled, so the first one plays
    // while the others are converted.
    BOOL bAnyWritten = FALSE;
    for (WAVEHDR*& pHeader : c->apHeaders) {
        pHeader = AllocWaveHeader(c->cbBuffer);
        waveOutPrepareHeader(c->hWaveOut, pHeader, sizeof(WAVEHDR));
        if (FillPlayBuffer(pHeader) > 0) {
            waveOutWrite(c->hWaveOut, pHeader, sizeof(WAVEHDR));
            bAnyWritten = TRUE;
        }
    }
    // A sound with no bytes has nothing that could come back and end it.
    if (!bAnyWritten)
        StopOutput();
    return MMSYSERR_NOERROR;
}
