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
};

// The four options, to add to a command's own.
std::vector<ToolOptionDef> FormatOptionDefs();

// FALSE after saying what the codec can do instead.
BOOL ReadFormatOptions(const CToolOptions& opts, ToolFormatChoice& choice);

// The target record with the codec's extra bytes; empty when the codec has
// no such layout (GSM 6.10 asked for stereo).
std::vector<BYTE> MakeTargetFormat(const ToolFormatChoice& choice, const WAVEFORMATEX* pwfxSrc);

// "pcm, float, ima-adpcm, ..." as --tag takes them.
std::string FormatTagChoices();
