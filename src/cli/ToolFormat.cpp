#include "cli/ToolFormat.h"

#include "platform/acm/AcmFormat.h"
#include "cli/WaveTool.h"

#include <strings.h>

namespace {

// What each codec writes: its bit depths (none for GSM, whose frames have
// no sample size to choose).
struct TagInfo
{
    const char* pszName;
    WORD wTag;
    std::vector<DWORD> bits;
};

const TagInfo g_aTags[] = {
    {"pcm", WAVE_FORMAT_PCM, {8, 16, 24, 32}},
    {"float", WAVE_FORMAT_IEEE_FLOAT, {32}},
    {"ima-adpcm", WAVE_FORMAT_IMA_ADPCM, {4}},
    {"ms-adpcm", WAVE_FORMAT_ADPCM, {4}},
    {"alaw", WAVE_FORMAT_ALAW, {8}},
    {"mulaw", WAVE_FORMAT_MULAW, {8}},
    {"gsm", WAVE_FORMAT_GSM610, {}},
};

const TagInfo* FindTag(const char* psz)
{
    for (const TagInfo& t : g_aTags)
        if (strcasecmp(psz, t.pszName) == 0)
            return &t;
    return nullptr;
}

WORD SourceBitsOrDefault(const WAVEFORMATEX* pwfx)
{
    WORD w = pwfx->wBitsPerSample;
    BOOL bPcmLike = pwfx->wFormatTag == WAVE_FORMAT_PCM || pwfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    return (bPcmLike && (w == 8 || w == 16 || w == 24 || w == 32)) ? w : 16;
}

BOOL ReadBits(const CToolOptions& opts, const TagInfo& tag, ToolFormatChoice& choice)
{
    const char* psz = opts.Value("--bits");
    if (!psz)
        return TRUE;
    std::vector<std::string> items;
    for (DWORD dw : tag.bits) {
        items.push_back(std::to_string(dw));
        if (items.back() == psz) {
            choice.wBits = (WORD)dw;
            return TRUE;
        }
    }
    if (items.empty()) {
        ToolError(std::string("cannot use \"") + psz + "\" for --bits: " + tag.pszName +
                  " has no bit depth to choose; leave --bits out");
        return FALSE;
    }
    std::string strWhat = ListOfChoices(items);
    if (tag.wTag != WAVE_FORMAT_PCM)
        strWhat += std::string(" (") + tag.pszName + " writes " + strWhat + "-bit samples only), or leave it out";
    return RefuseValue("--bits", psz, strWhat);
}

} // namespace

std::vector<ToolOptionDef> FormatOptionDefs()
{
    return {{"--tag", TRUE}, {"--rate", TRUE}, {"--bits", TRUE}, {"--channels", TRUE}};
}

std::string FormatTagChoices()
{
    std::vector<std::string> names;
    for (const TagInfo& t : g_aTags)
        names.push_back(t.pszName);
    return ListOfChoices(names);
}

BOOL ReadFormatOptions(const CToolOptions& opts, ToolFormatChoice& choice)
{
    const TagInfo* pTag = &g_aTags[0];
    if (const char* psz = opts.Value("--tag")) {
        pTag = FindTag(psz);
        if (!pTag)
            return RefuseValue("--tag", psz, FormatTagChoices());
    }
    choice.wTag = pTag->wTag;
    DWORD dwChannels = 0;
    if (!opts.Number("--rate", ACM_MIN_RATE, ACM_MAX_RATE, &choice.dwRate) ||
        !opts.Choice("--channels", {1, 2}, &dwChannels) || !ReadBits(opts, *pTag, choice))
        return FALSE;
    choice.wChannels = (WORD)dwChannels;
    return TRUE;
}

std::vector<BYTE> MakeTargetFormat(const ToolFormatChoice& choice, const WAVEFORMATEX* pwfxSrc)
{
    DWORD dwRate = choice.dwRate ? choice.dwRate : pwfxSrc->nSamplesPerSec;
    WORD wChannels = choice.wChannels ? choice.wChannels : pwfxSrc->nChannels;
    if (wChannels > 2)
        wChannels = 2;
    switch (choice.wTag) {
    case WAVE_FORMAT_PCM:
        return MakePcmFormat(WAVE_FORMAT_PCM, dwRate, choice.wBits ? choice.wBits : SourceBitsOrDefault(pwfxSrc),
                             wChannels);
    case WAVE_FORMAT_IEEE_FLOAT: return MakePcmFormat(WAVE_FORMAT_IEEE_FLOAT, dwRate, 32, wChannels);
    case WAVE_FORMAT_IMA_ADPCM: return MakeImaAdpcmFormat(dwRate, wChannels);
    case WAVE_FORMAT_ADPCM: return MakeMsAdpcmFormat(dwRate, wChannels);
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW: return MakeG711Format(choice.wTag, dwRate, wChannels);
    case WAVE_FORMAT_GSM610:
        if (choice.wChannels > 1)
            return {};
        return MakeGsm610Format(dwRate);
    default: return {};
    }
}
