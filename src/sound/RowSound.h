// A sound file the user picked, made into a row's sound: its audio at its
// own rate (up to ROWSOUND_MAX_RATE) and depth (16- or 24-bit PCM, or float;
// mono or stereo) as a RIFF/WAVE image that the engine loads and a pattern
// file carries, and the name the row shows.
#pragma once

#include "platform/wintypes.h"
#include "sound/SoundEngine.h" // BUILTIN_SAMPLE_RATE

#include <string>
#include <vector>

#define ROWSOUND_OK 0
#define ROWSOUND_TOO_LONG 1
#define ROWSOUND_FAILED 2

// The longest sound a row takes, in seconds.
#define ROWSOUND_MAX_SECONDS 2

// The rate of every row's sound before row sounds kept their source's rate.
#define ROWSOUND_RATE BUILTIN_SAMPLE_RATE
// A source above this rate is resampled to it.
#define ROWSOUND_MAX_RATE 96000

struct RowSound
{
    std::vector<BYTE> image; // RIFF/WAVE at the source's rate and depth
    std::string strName;     // UTF-8, at most 64 bytes, no control characters
};

// The most frames a row's sound may have at dwRate: a full two-second take
// fits. Insert, drop, Record Into Row, the pattern reader, the pattern's
// load into the engine and the render all ask these two, so a sound one of
// them accepts is never refused by another.
DWORD RowSoundMaxFrames(DWORD dwRate);
BOOL RowSoundFits(ULONGLONG nFrames, DWORD dwRate);

// ROWSOUND_FAILED leaves strError saying why in words a user can act on;
// nothing is changed in out unless the result is ROWSOUND_OK.
int MakeRowSound(const char* pszPath, RowSound& out, std::string& strError);

// The name a row shows for a sound: the INFO title when there is one, else
// the file's name without its extension; cut to fit a pattern file.
std::string MakeRowName(const char* pszTitle, const char* pszPath);
