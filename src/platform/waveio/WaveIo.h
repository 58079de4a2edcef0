// Wave output and input devices: buffers handed to a device one by one and
// handed back, each finished one reported to a window (MM_WOM_DONE for
// output, MM_WIM_DATA for input) through PostMessage, so the window's
// procedure runs on the UI thread.
//
// Each open device is an SDL2 playback or capture device of its own, beside
// the mixer's. Its callback runs on SDL's audio thread: it copies between the
// device and the queued buffers and posts the reports, and that is all. It
// allocates nothing, does no I/O, and never waits for the UI thread; buffers
// reach it through a lock-free ring. The UI thread touches a buffer only
// while the device has handed it back, and Reset and Close hold the device
// paused while they take back what is queued.
#pragma once

#include "platform/mmsystem.h"
#include "platform/msgwin/MsgWin.h"

typedef uintptr_t DWORD_PTR;
typedef struct HWAVEOUT__* HWAVEOUT;
typedef struct HWAVEIN__* HWAVEIN;

struct WAVEHDR
{
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};

#define WHDR_DONE 0x01
#define WHDR_PREPARED 0x02
#define WHDR_INQUEUE 0x10

#define WAVE_MAPPER ((UINT)-1)
#define WAVE_FORMAT_QUERY 0x0001
#define CALLBACK_NULL 0x00000000
#define CALLBACK_WINDOW 0x00010000

#define MM_WOM_DONE 0x3BD
#define MM_WIM_DATA 0x3C0

#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_NODRIVER 6
#define WAVERR_BADFORMAT 32
#define WAVERR_STILLPLAYING 33
#define WAVERR_UNPREPARED 34

// Seconds of input an input device keeps while no buffer is queued.
#define WAVEIO_INPUT_WAIT_SECONDS 4

// A running device whose callback has not come for this long has stopped
// (its sound server went away without SDL noticing). Longer than a sound
// server's own pauses: PulseAudio's idle null sink holds a new stream up to
// two seconds before it runs.
#define WAVEIO_STALL_MS 4000

// Buffers a device holds queued at once; Write and AddBuffer fail beyond.
#define WAVEIO_QUEUE_CAPACITY 64

// Longer than the classic 31 characters, so the names SDL gives fit.
#define WAVEIO_MAX_NAME 128

struct WAVEOUTCAPS
{
    char szPname[WAVEIO_MAX_NAME];
};
struct WAVEINCAPS
{
    char szPname[WAVEIO_MAX_NAME];
};

#define TIME_BYTES 0x0004
struct MMTIME
{
    UINT wType;
    union {
        DWORD cb;
    } u;
};

// Devices are numbered as SDL lists them; WAVE_MAPPER is the default one.
// The formats taken: PCM of 8, 16 or 32 bits and 32-bit float, 1 to 8
// channels; SDL converts to what the hardware plays.
UINT waveOutGetNumDevs();
MMRESULT waveOutGetDevCaps(UINT uDeviceID, WAVEOUTCAPS* pCaps, UINT cbCaps);
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
// Stops output and hands every queued buffer back (each reported as done).
MMRESULT waveOutReset(HWAVEOUT hwo);
MMRESULT waveOutClose(HWAVEOUT hwo);
// Bytes the device has taken from the buffers since it was opened or reset.
MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* pmmt, UINT cbmmt);

// Not in the classic set: TRUE once the device has gone (its sound server
// ended, its card was unplugged) or stopped calling for sound while it
// runs. Nothing more comes from or goes to a lost device; close it.
BOOL waveOutIsLost(HWAVEOUT hwo);

UINT waveInGetNumDevs();
// Not in the classic set: there is an input to record from. SDL lists one,
// or its default input opens: a sound server whose only source is a monitor
// lists nothing, yet the default device records from it. The one rule for
// whoever asks whether recording can start.
BOOL waveInAnyDevice();
MMRESULT waveInGetDevCaps(UINT uDeviceID, WAVEINCAPS* pCaps, UINT cbCaps);
MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInStart(HWAVEIN hwi);
// Stops input; the buffer being filled comes back with what it holds. Input
// that finds no buffer queued waits (up to a second) for the next ones.
MMRESULT waveInStop(HWAVEIN hwi);
// Stops input and hands every buffer back, the one being filled with what
// it holds, the others empty.
MMRESULT waveInReset(HWAVEIN hwi);
MMRESULT waveInClose(HWAVEIN hwi);
// Bytes the device delivered since it was opened or reset, in the buffers
// or waiting for one.
MMRESULT waveInGetPosition(HWAVEIN hwi, MMTIME* pmmt, UINT cbmmt);
// Not in the classic set: after waveInStop, takes up to cbOut bytes of what
// the device delivered and no buffer took yet, oldest first; returns how
// many. A header handed back has its order in its reserved field (higher
// is later), so a caller that stops can keep every byte in order.
DWORD waveInTakeWaiting(HWAVEIN hwi, void* pOut, DWORD cbOut);
// As waveOutIsLost, for input.
BOOL waveInIsLost(HWAVEIN hwi);
