// Playing and recording a CWave: the state blocks a wave holds while its
// device runs, the two hidden window classes whose procedures handle the
// device's finished buffers, and the level measurement of recorded buffers.
#pragma once

#include "platform/msgwin/WindowClass.h"
#include "wave/Wave.h"
#include "wave/WaveStream.h"
#include "platform/waveio/WaveIo.h"

#define WAVE_PLAY_BUFFERS 5
#define WAVE_RECORD_BUFFERS 2

// Buffers a second: playback keeps a quarter second queued; recording hands
// over a buffer, and with it a peak, 25 times a second.
#define WAVE_PLAY_BUFFERS_PER_SECOND 20
#define WAVE_RECORD_BUFFERS_PER_SECOND 25

// Fixed global memory, like its buffers.
struct WavePlayContext
{
    HWAVEOUT hWaveOut;
    HWND hWnd;
    UINT uDeviceId;   // the output device it was opened on
    DWORD cbFrame;    // bytes per frame of the device's format
    BOOL bLoop;
    WAVEHDR* apHeaders[WAVE_PLAY_BUFFERS];
    CWaveStream* pSource; // delivers the device's format; owned
    DWORD cbBuffer;
    LONG dwTotal;     // frames of one pass, -1 until the source first ends
    DWORD cbCounted;
    DWORD dwDivisor;  // bytes per frame
};

struct WaveRecordContext
{
    HWAVEIN hWaveIn;
    WAVEHDR* apHeaders[WAVE_RECORD_BUFFERS];
    LONG nBuffersRecorded;
    HWND hWnd;
    HANDLE hFile;
    char szFileName[256];
    LONG nFormatCode;
    DWORD cbFrame;
    LONG nPeakLeft;
    LONG nPeakRight;
};

// Remembers the module and the owner window (the format chooser's parent)
// and registers "waveClassPlay" and "waveClassRecord". Returns the second
// registration's atom, 0 when the classes were already there.
ATOM RegisterWaveWindowClasses(HINSTANCE hInstance, HWND hwndOwner);
HWND GetWaveOwnerWindow();
HINSTANCE GetWaveInstance();

// Peaks of nFrames frames of one of the PCM format codes 1..4, left and right
// (equal for mono), from 0 to 32768. The 8-bit centre is 128: silence reads 0
// in either width, full scale 32768. Other codes give 0.
void MeasurePeaks(int nFormatCode, const BYTE* pData, DWORD nFrames, LONG* pnLeft, LONG* pnRight);

// The format the device gets for a wave: its own when it is 8- or 16-bit PCM
// of one or two channels, else 16-bit PCM at its rate, one or two channels.
void GetPlayFormat(const WAVEFORMATEX* pwfxWave, WAVEFORMATEX* pwfxPlay);

// A hidden window of one of the two classes that knows its wave; NULL on failure.
HWND CreateWaveWindow(LPCSTR pszClass, CWave* pWave);

// Whole frames of pwfx for 1/nPerSecond of a second; at least one frame.
DWORD WaveBufferBytes(const WAVEFORMATEX* pwfx, DWORD nPerSecond);

// A header with cbBuffer bytes of fixed global memory, and the way back.
WAVEHDR* AllocWaveHeader(DWORD cbBuffer);
void FreeWaveHeaders(WAVEHDR** apHeaders, int nHeaders);
