// Sound-file formats that the codec service names and the format chooser
// offers, but that no conversion stage makes: FLAC, Ogg Vorbis and Opus are
// whole files, encoded by the sound file writer from PCM. A record of one of
// these tags says which file to write at which rate and channels; its two
// extra bytes hold the Vorbis quality (0..10), and wBitsPerSample the FLAC
// depth (16 or 24; 0 for the lossy two).
#pragma once

#include "platform/wintypes.h"

#include <vector>

#define WAVE_FORMAT_FLAC 0xF1AC
#define WAVE_FORMAT_OGG_VORBIS 0x674F
#define WAVE_FORMAT_OPUS 0x704F

#define VORBIS_QUALITY_DEFAULT 5
#define VORBIS_QUALITY_MAX 10
// Opus is encoded at 48 kHz whatever rate it is given.
#define OPUS_RATE 48000

BOOL IsFileFormatTag(WORD wTag);

// wSetting: the FLAC depth (16 or 24) or the Vorbis quality (0..10); unused
// for Opus. Empty for a setting the format does not have.
std::vector<BYTE> MakeFileFormat(WORD wTag, DWORD dwRate, WORD nChannels, WORD wSetting);

// The Vorbis quality of a record, VORBIS_QUALITY_DEFAULT when it has none.
WORD GetVorbisQuality(const WAVEFORMATEX* pwfx);

// Every file format the chooser offers, whole records.
void EnumFileFormats(std::vector<std::vector<BYTE>>& formats);
