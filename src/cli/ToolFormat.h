// The output format options that convert and render share: --tag, --rate,
// --bits and --channels, checked against what each codec can write.
#pragma once

#include "cli/ToolOptions.h"

#include <vector>

struct ToolFormatChoice
{
    WORD wTag = WAVE_FORMAT_PCM;
    DWORD dwRate = 0;   // 0: the source's
    WORD wBits = 0;     // 0: the source's, where the codec has a choice
    WORD wChannels = 0; // 0: the source's
    WORD wContainer = 0; // 0: a wave file; else a file-format tag (FLAC, Ogg Vorbis, Opus)
    WORD wQuality = 5;   // Ogg Vorbis, 0..10
};

// The format options, to add to a command's own.
std::vector<ToolOptionDef> FormatOptionDefs();

// FALSE after saying what the codec can do instead. The file written is a
// wave file, FLAC, Ogg Vorbis or Opus as --container says, else as the
// extension of pszOut (.wav, .flac, .ogg, .opus) says; a wave file when
// neither says.
BOOL ReadFormatOptions(const CToolOptions& opts, ToolFormatChoice& choice, const char* pszOut = nullptr);

// The target record with the codec's extra bytes; empty when the codec has
// no such layout (GSM 6.10 asked for stereo).
std::vector<BYTE> MakeTargetFormat(const ToolFormatChoice& choice, const WAVEFORMATEX* pwfxSrc);

// "pcm, float, ima-adpcm, ..." as --tag takes them.
std::string FormatTagChoices();
