// Format records as the codecs read them.
#include "platform/acm/AcmFormat.h"

static PcmKind KindOf(WORD wTag, WORD wBits)
{
    if (wTag == WAVE_FORMAT_IEEE_FLOAT)
        return wBits == 32 ? PCMKIND_F32 : PCMKIND_NONE;
    if (wTag != WAVE_FORMAT_PCM)
        return PCMKIND_NONE;
    switch (wBits) {
    case 8: return PCMKIND_U8;
    case 16: return PCMKIND_S16;
    case 24: return PCMKIND_S24;
    case 32: return PCMKIND_S32;
    default: return PCMKIND_NONE;
    }
}

// An extensible record carries the real tag in the first word of its
// sub-format GUID, 6 bytes into the 22 extra bytes.
static WORD EffectiveTag(const WAVEFORMATEX* pwfx)
{
    if (pwfx->wFormatTag != WAVE_FORMAT_EXTENSIBLE)
        return pwfx->wFormatTag;
    const BYTE* pExtra = GetFormatExtra(pwfx, 22);
    return pExtra ? ReadLe16(pExtra + 6) : 0;
}

PcmKind GetPcmKind(const WAVEFORMATEX* pwfx)
{
    if (!pwfx || pwfx->nChannels == 0)
        return PCMKIND_NONE;
    PcmKind kind = KindOf(EffectiveTag(pwfx), pwfx->wBitsPerSample);
    if (kind == PCMKIND_NONE)
        return kind;
    if (pwfx->nBlockAlign != pwfx->nChannels * GetPcmKindBytes(kind))
        return PCMKIND_NONE;
    return kind;
}

DWORD GetPcmKindBytes(PcmKind kind)
{
    static const DWORD s_cb[] = {0, 1, 2, 3, 4, 4};
    return s_cb[kind];
}

bool IsPcm16Partner(const WAVEFORMATEX* pwfxPcm, const WAVEFORMATEX* pwfxCodec)
{
    return GetPcmKind(pwfxPcm) == PCMKIND_S16 && pwfxPcm->nChannels == pwfxCodec->nChannels &&
           pwfxPcm->nSamplesPerSec == pwfxCodec->nSamplesPerSec;
}

const BYTE* GetFormatExtra(const WAVEFORMATEX* pwfx, WORD cbNeeded)
{
    if (pwfx->cbSize < cbNeeded)
        return nullptr;
    return reinterpret_cast<const BYTE*>(pwfx) + sizeof(WAVEFORMATEX);
}
