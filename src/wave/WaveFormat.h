// Building, sizing and classifying wave formats.
#pragma once

#include "platform/wintypes.h"

// PCM at the given rate (any 32-bit rate: 88,200 and 96,000 too), bits and
// channels.
void InitPcmFormat(WAVEFORMATEX* pwfx, DWORD dwRate, WORD wBits, WORD wChannels);

// Sets the rate of a PCM format and its byte rate with it (any 32-bit rate).
void SetFormatRate(WAVEFORMATEX* pwfx, DWORD dwRate);

// Bytes of the record: 18 for PCM, else 18 + cbSize.
DWORD GetWaveFormatSize(const WAVEFORMATEX* pwfx);

// 1..4 for 8-bit mono, 8-bit stereo, 16-bit mono, 16-bit stereo PCM; 0 for
// anything else and for NULL.
int GetPcmFormatCode(const WAVEFORMATEX* pwfx);

// A heap copy of GetWaveFormatSize bytes (free with delete[]); NULL for NULL.
WAVEFORMATEX* CopyWaveFormat(const WAVEFORMATEX* pwfx);

// A heap copy of the format record held in the first cbHeld bytes of pHeld
// (free with delete[]). It never reads past those bytes: whatever the record
// announces beyond them (the rest of the 18-byte header, the extra bytes its
// cbSize claims) is zero in the copy, so GetWaveFormatSize of the copy is
// always what was allocated. PCM gets cbSize 0.
WAVEFORMATEX* NewFormatRecord(const void* pHeld, DWORD cbHeld);

// Tag, rate, bits and channels agree: the formats hold the same audio.
BOOL IsSameWaveFormat(const WAVEFORMATEX* pwfxA, const WAVEFORMATEX* pwfxB);
