// Reading wave format records the way the codecs need them: which PCM sample
// layout a format has, its extra bytes, and whether it is sound at all.
#pragma once

#include "platform/wintypes.h"

#define WAVE_FORMAT_EXTENSIBLE 0xFFFE

// The lowest and highest rates a conversion accepts.
#define ACM_MIN_RATE 1000
#define ACM_MAX_RATE 192000

enum PcmKind
{
    PCMKIND_NONE,
    PCMKIND_U8,
    PCMKIND_S16,
    PCMKIND_S24,
    PCMKIND_S32,
    PCMKIND_F32,
};

// The sample layout of a plain PCM or float format (an extensible record
// naming PCM or float counts too); PCMKIND_NONE for anything else, and for a
// format whose block align does not match its channels and bits.
PcmKind GetPcmKind(const WAVEFORMATEX* pwfx);
DWORD GetPcmKindBytes(PcmKind kind);

// True when the 16-bit PCM format has the same rate and channel count as the
// codec format: the other side of every codec stage.
bool IsPcm16Partner(const WAVEFORMATEX* pwfxPcm, const WAVEFORMATEX* pwfxCodec);

// The extra bytes behind the 18-byte record, or NULL when there are fewer
// than cbNeeded.
const BYTE* GetFormatExtra(const WAVEFORMATEX* pwfx, WORD cbNeeded);

inline WORD ReadLe16(const BYTE* p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

inline void WriteLe16(BYTE* p, WORD w)
{
    p[0] = static_cast<BYTE>(w);
    p[1] = static_cast<BYTE>(w >> 8);
}

// Complete format records (18 bytes and their extra bytes) with the block
// sizes the usual encoders choose for the rate.
#include <vector>
std::vector<BYTE> MakePcmFormat(WORD wTag, DWORD dwRate, WORD wBits, WORD nChannels);
std::vector<BYTE> MakeImaAdpcmFormat(DWORD dwRate, WORD nChannels);
std::vector<BYTE> MakeMsAdpcmFormat(DWORD dwRate, WORD nChannels);
std::vector<BYTE> MakeG711Format(WORD wTag, DWORD dwRate, WORD nChannels);
std::vector<BYTE> MakeGsm610Format(DWORD dwRate);

// The seven predictor pairs every MS ADPCM file carries.
extern const short g_nMsAdpcmCoef[7][2];
