// Recording into a CWave: two buffers circle between the input device and
// the recording window, which appends each one to a temporary file; Stop
// maps that file and hands it to the wave as its sound.
#include "wave/WaveWindows.h"

#include "platform/kernel/Kernel.h"
#include "wave/FileUtil.h"
#include "wave/WaveFormat.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int FdOf(HANDLE h)
{
    return (int)(intptr_t)h;
}

void WriteAll(HANDLE hFile, const char* p, DWORD cb)
{
    // A failed write loses this buffer's bytes; recording goes on.
    while (cb > 0) {
        ssize_t n = write(FdOf(hFile), p, cb);
        if (n <= 0)
            return;
        p += n;
        cb -= (DWORD)n;
    }
}

// The buffers that came back and were not written yet (their reports still
// on their way), in the order they came back, then what waits in the device
// for a buffer: at a stop, all of it goes to the file, so a take keeps
// everything the device delivered.
void WriteWhatIsLeft(WaveRecordContext* c)
{
    WAVEHDR* apLeft[WAVE_RECORD_BUFFERS];
    int nLeft = 0;
    for (WAVEHDR* h : c->apHeaders)
        if (h && (h->dwFlags & WHDR_DONE) && !(h->dwFlags & WHDR_INQUEUE) && h->dwBytesRecorded)
            apLeft[nLeft++] = h;
    std::sort(apLeft, apLeft + nLeft, [](const WAVEHDR* a, const WAVEHDR* b) { return a->reserved < b->reserved; });
    for (int i = 0; i < nLeft; i++) {
        WriteAll(c->hFile, apLeft[i]->lpData, apLeft[i]->dwBytesRecorded);
        apLeft[i]->dwBytesRecorded = 0;
    }
    char buf[16384];
    while (DWORD cb = waveInTakeWaiting(c->hWaveIn, buf, sizeof(buf)))
        WriteAll(c->hFile, buf, cb);
}

} // namespace

LRESULT WaveRecordWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg != MM_WIM_DATA)
        return DefWindowProc(hWnd, uMsg, wParam, lParam);
    CWave* pWave = reinterpret_cast<CWave*>(GetWindowLongPtr(hWnd, 0));
    WAVEHDR* h = reinterpret_cast<WAVEHDR*>(lParam);
    if (!pWave || !pWave->m_pDevice)
        return 0;
    WaveRecordContext* c = static_cast<WaveRecordContext*>(pWave->m_pDevice);
    if (h->dwBytesRecorded != 0) {
        c->nBuffersRecorded++;
        WriteAll((HANDLE)h->dwUser, h->lpData, h->dwBytesRecorded);
        fdatasync(FdOf(c->hFile));
        MeasurePeaks(c->nFormatCode, (const BYTE*)h->lpData, h->dwBytesRecorded / c->cbFrame, &c->nPeakLeft,
                     &c->nPeakRight);
    }
    HWAVEIN hwi = (HWAVEIN)wParam;
    waveInUnprepareHeader(hwi, h, sizeof(WAVEHDR));
    waveInPrepareHeader(hwi, h, sizeof(WAVEHDR));
    waveInAddBuffer(hwi, h, sizeof(WAVEHDR));
    return 0;
}

void CWave::StopInput()
{
    WaveRecordContext* c = static_cast<WaveRecordContext*>(m_pDevice);
    if (!c)
        return;
    if (c->hWaveIn) {
        waveInStop(c->hWaveIn);
        if (c->hFile != INVALID_HANDLE_VALUE)
            WriteWhatIsLeft(c);
        waveInReset(c->hWaveIn);
        for (WAVEHDR* pHeader : c->apHeaders)
            if (pHeader)
                waveInUnprepareHeader(c->hWaveIn, pHeader, sizeof(WAVEHDR));
        waveInClose(c->hWaveIn);
    }
    if (c->hFile != INVALID_HANDLE_VALUE)
        close(FdOf(c->hFile));
    c->hFile = INVALID_HANDLE_VALUE;
    WAVEFORMATEX wfx = {};
    if (m_pFormat)
        memcpy(&wfx, m_pFormat, sizeof(WAVEFORMATEX));
    m_nDeviceMode = WAVE_DEVICE_IDLE;
    Reset();
    if (c->szFileName[0]) {
        CMappedFile* pBlock = new CMappedFile(0, c->szFileName, TRUE, nullptr, FALSE, TRUE);
        // An empty recording cannot be mapped; deleting the block deletes
        // its file, and the wave stays empty.
        if (!AttachBlock(&wfx, pBlock, TRUE))
            delete pBlock;
    }
    FreeWaveHeaders(c->apHeaders, WAVE_RECORD_BUFFERS);
    DestroyWindow(c->hWnd);
    GlobalFree(c);
    m_pDevice = nullptr;
}

UINT CWave::Record(const WAVEFORMATEX* pwfx, UINT uDeviceId)
{
    Reset();
    int nFormatCode = GetPcmFormatCode(pwfx);
    if (nFormatCode == 0)
        return WAVERR_BADFORMAT;
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, pwfx->nSamplesPerSec, pwfx->wBitsPerSample, pwfx->nChannels);
    HWND hWnd = CreateWaveWindow("waveClassRecord", this);
    if (!hWnd)
        return MMSYSERR_ERROR;

    WaveRecordContext* c = static_cast<WaveRecordContext*>(GlobalAlloc(GPTR, sizeof(WaveRecordContext)));
    c->hWnd = hWnd;
    c->hFile = INVALID_HANDLE_VALUE;
    c->nFormatCode = nFormatCode;
    c->cbFrame = wfx.nBlockAlign;
    m_pFormat = CopyWaveFormat(&wfx);
    m_nFormatCode = nFormatCode;
    m_pDevice = c;
    m_nDeviceMode = WAVE_DEVICE_RECORDING;

    char szFile[MAX_PATH];
    MakeTempFileName("REC", szFile);
    int fd = szFile[0] && strlen(szFile) < sizeof(c->szFileName) ? open(szFile, O_WRONLY | O_TRUNC | O_CLOEXEC) : -1;
    if (fd < 0) {
        if (szFile[0])
            unlink(szFile);
        StopInput();
        return MMSYSERR_ERROR;
    }
    memcpy(c->szFileName, szFile, strlen(szFile) + 1);
    c->hFile = (HANDLE)(intptr_t)fd;

    MMRESULT mr = waveInOpen(&c->hWaveIn, uDeviceId, &wfx, (DWORD_PTR)hWnd, 0, CALLBACK_WINDOW);
    if (mr != MMSYSERR_NOERROR) {
        c->hWaveIn = nullptr;
        StopInput();
        return mr;
    }
    DWORD cbBuffer = WaveBufferBytes(&wfx, WAVE_RECORD_BUFFERS_PER_SECOND);
    for (WAVEHDR*& pHeader : c->apHeaders) {
        pHeader = AllocWaveHeader(cbBuffer);
        pHeader->dwUser = (DWORD_PTR)c->hFile;
        waveInPrepareHeader(c->hWaveIn, pHeader, sizeof(WAVEHDR));
        waveInAddBuffer(c->hWaveIn, pHeader, sizeof(WAVEHDR));
    }
    waveInStart(c->hWaveIn);
    return MMSYSERR_NOERROR;
}
