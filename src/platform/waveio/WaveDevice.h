// What an open wave output or input device is: one SDL device, the ring of
// buffers queued for it and the buffer its callback works on. Shared by the
// output and input halves.
#pragma once

#include "platform/shared/CommandQueue.h"
#include "platform/waveio/WaveIo.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <vector>

struct CWaveDevice
{
    SDL_AudioDeviceID nDevice = 0;
    bool bCapture = false;
    HWND hWnd = nullptr;       // reports go here; NULL for none
    UINT uDoneMsg = 0;         // MM_WOM_DONE or MM_WIM_DATA
    SDL_AudioSpec obtained = {};
    bool bRunning = false;     // UI thread: the device is unpaused

    // Buffers the UI thread queued, oldest first.
    CCommandQueue<WAVEHDR*, WAVEIO_QUEUE_CAPACITY> queue;
    // Audio thread only while running; the UI thread only while paused.
    WAVEHDR* pCurrent = nullptr;
    DWORD dwOffset = 0;
    // Output: buffers taken whole in one callback, reported at the next, so
    // a report comes once the device has the bytes rather than when they
    // were copied.
    WAVEHDR* apTaken[WAVEIO_QUEUE_CAPACITY + 1] = {};
    int nTaken = 0;
    // Input: what came while no buffer was queued, kept for the next ones
    // so a busy UI thread loses nothing (up to its size). Made at open.
    std::vector<BYTE> overflow;
    size_t nOverflowStart = 0;
    size_t cbOverflow = 0;
    std::atomic<ULONGLONG> cbPosition{0};
    // Counts the buffers handed back; each one carries its number in its
    // reserved field, so the order they came back in can be told later.
    ULONGLONG nFinished = 0;
    std::atomic<int> nQueued{0}; // buffers handed over and not yet back
    // CLOCK_MONOTONIC of the callback's last run, in ns; 0 before the first.
    std::atomic<LONGLONG> nLastCallbackNs{0};
};

// Starts SDL's audio subsystem for one more device; FALSE when no driver works.
bool WaveDeviceAcquireSdl();
void WaveDeviceReleaseSdl();

// NULL for a handle that is not an open device of that direction.
CWaveDevice* WaveDeviceFromHandle(void* h, bool bCapture);

// Opens the SDL device for pwfx (or only checks pwfx with WAVE_FORMAT_QUERY).
MMRESULT WaveDeviceOpen(CWaveDevice** ppDevice, bool bCapture, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                        DWORD_PTR dwCallback, DWORD fdwOpen, SDL_AudioCallback pfnCallback);
// Closes only a device with no buffer still out.
MMRESULT WaveDeviceClose(CWaveDevice* pDevice);

// Marks a buffer handed back and reports it to the device's window. Any thread.
void WaveDeviceFinish(CWaveDevice* pDevice, WAVEHDR* pwh);
// UI thread, while paused: the buffer being worked on goes back with what it
// holds; ReturnAll sends every queued one after it.
void WaveDeviceReturnCurrent(CWaveDevice* pDevice);
void WaveDeviceReturnAll(CWaveDevice* pDevice);

// UI thread: holds the callback off; after this the UI thread owns the queue.
void WaveDevicePause(CWaveDevice* pDevice);
void WaveDeviceRun(CWaveDevice* pDevice);

MMRESULT WaveDevicePrepare(CWaveDevice* pDevice, WAVEHDR* pwh, UINT cbwh);
MMRESULT WaveDeviceUnprepare(CWaveDevice* pDevice, WAVEHDR* pwh, UINT cbwh);
MMRESULT WaveDeviceQueue(CWaveDevice* pDevice, WAVEHDR* pwh, UINT cbwh);
// Audio thread, at the top of each callback.
void WaveDeviceNoteCallback(CWaveDevice* pDevice);
// UI thread: SDL closed the device (it went away), or it runs and its
// callback has not come for WAVEIO_STALL_MS.
bool WaveDeviceIsLost(CWaveDevice* pDevice);
MMRESULT WaveDeviceGetPosition(CWaveDevice* pDevice, MMTIME* pmmt, UINT cbmmt);
UINT WaveDeviceCount(bool bCapture);
MMRESULT WaveDeviceName(bool bCapture, UINT uDeviceID, char* pszName, UINT cbName);
