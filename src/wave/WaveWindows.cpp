#include "wave/WaveWindows.h"

#include "platform/kernel/Kernel.h"
#include "wave/WaveFormat.h"

#include <cstdlib>

LRESULT WavePlayWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT WaveRecordWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

namespace {

HINSTANCE g_hWaveInstance = nullptr;
HWND g_hWaveOwner = nullptr;

ATOM RegisterOne(HINSTANCE hInstance, LPCSTR pszName, WNDPROC pfnProc)
{
    WNDCLASS wc = {};
    wc.lpfnWndProc = pfnProc;
    // The window word holds the wave's pointer, which needs a pointer's room.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = hInstance;
    wc.lpszClassName = pszName;
    return RegisterClass(&wc);
}

LONG Centred8(BYTE b)
{
    return std::abs((LONG)b - 128) * 256;
}

LONG Signed16(const BYTE* p)
{
    return std::abs((LONG)(int16_t)(p[0] | (p[1] << 8)));
}

} // namespace

ATOM RegisterWaveWindowClasses(HINSTANCE hInstance, HWND hwndOwner)
{
    g_hWaveInstance = hInstance;
    g_hWaveOwner = hwndOwner;
    RegisterOne(hInstance, "waveClassPlay", WavePlayWindowProc);
    return RegisterOne(hInstance, "waveClassRecord", WaveRecordWindowProc);
}

HWND GetWaveOwnerWindow()
{
    return g_hWaveOwner;
}

HINSTANCE GetWaveInstance()
{
    return g_hWaveInstance;
}

void CWave::Stop()
{
    if (m_nDeviceMode == WAVE_DEVICE_PLAYING)
        StopOutput();
    else if (m_nDeviceMode == WAVE_DEVICE_RECORDING)
        StopInput();
}

void MeasurePeaks(int nFormatCode, const BYTE* pData, DWORD nFrames, LONG* pnLeft, LONG* pnRight)
{
    LONG nLeft = 0, nRight = 0;
    for (DWORD i = 0; i < nFrames; i++) {
        LONG a = 0, b = 0;
        switch (nFormatCode) {
        case 1: a = b = Centred8(pData[i]); break;
        case 2: a = Centred8(pData[2 * i]); b = Centred8(pData[2 * i + 1]); break;
        case 3: a = b = Signed16(pData + 2 * i); break;
        case 4: a = Signed16(pData + 4 * i); b = Signed16(pData + 4 * i + 2); break;
        default: break;
        }
        nLeft = a > nLeft ? a : nLeft;
        nRight = b > nRight ? b : nRight;
    }
    *pnLeft = nLeft;
    *pnRight = nRight;
}

void GetPlayFormat(const WAVEFORMATEX* pwfxWave, WAVEFORMATEX* pwfxPlay)
{
    // A PCM record rebuilt from its bits and channels, so a file with a
    // careless block align still plays.
    WORD wBits = GetPcmFormatCode(pwfxWave) != 0 ? pwfxWave->wBitsPerSample : 16;
    WORD wChannels = pwfxWave->nChannels >= 2 ? 2 : 1;
    InitPcmFormat(pwfxPlay, pwfxWave->nSamplesPerSec ? pwfxWave->nSamplesPerSec : 22050, wBits, wChannels);
}

HWND CreateWaveWindow(LPCSTR pszClass, CWave* pWave)
{
    HWND hWnd = CreateWindow(pszClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, GetWaveInstance(), nullptr);
    if (hWnd)
        SetWindowLongPtr(hWnd, 0, (LONG_PTR)pWave);
    return hWnd;
}

DWORD WaveBufferBytes(const WAVEFORMATEX* pwfx, DWORD nPerSecond)
{
    DWORD cb = pwfx->nAvgBytesPerSec / nPerSecond / pwfx->nBlockAlign * pwfx->nBlockAlign;
    return cb == 0 ? pwfx->nBlockAlign : cb;
}

WAVEHDR* AllocWaveHeader(DWORD cbBuffer)
{
    WAVEHDR* pHeader = static_cast<WAVEHDR*>(GlobalAlloc(GPTR, sizeof(WAVEHDR)));
    pHeader->lpData = static_cast<LPSTR>(GlobalAlloc(GMEM_FIXED, cbBuffer));
    pHeader->dwBufferLength = cbBuffer;
    return pHeader;
}

void FreeWaveHeaders(WAVEHDR** apHeaders, int nHeaders)
{
    for (int i = 0; i < nHeaders; i++) {
        WAVEHDR* pHeader = apHeaders[i];
        if (!pHeader)
            continue;
        if (pHeader->lpData)
            GlobalFree(pHeader->lpData);
        GlobalFree(pHeader);
    }
}
