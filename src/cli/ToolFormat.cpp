#include "cli/ToolFormat.h"

#include "platform/acm/AcmFormat.h"
#include "platform/acm/FileFormats.h"
#include "cli/WaveTool.h"
#include "wave/SoundFileWriter.h"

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
    return {{"--tag", TRUE},      {"--rate", TRUE},      {"--bits", TRUE},
            {"--channels", TRUE}, {"--container", TRUE}, {"--quality", TRUE}};
}

std::string FormatTagChoices()
{
    std::vector<std::string> names;
    for (const TagInfo& t : g_aTags)
        names.push_back(t.pszName);
    return ListOfChoices(names);
}

namespace {

struct ContainerInfo
{
    const char* pszName;
    WORD wTag;
};

const ContainerInfo g_aContainers[] = {
    {"wav", 0}, {"flac", WAVE_FORMAT_FLAC}, {"ogg", WAVE_FORMAT_OGG_VORBIS}, {"opus", WAVE_FORMAT_OPUS}};

const char* ContainerName(WORD wTag)
{
    for (const ContainerInfo& c : g_aContainers)
        if (c.wTag == wTag)
            return c.pszName;
    return "wav";
}

BOOL ReadContainer(const CToolOptions& opts, const char* pszOut, ToolFormatChoice& choice)
{
    if (const char* psz = opts.Value("--container")) {
        for (const ContainerInfo& c : g_aContainers)
            if (strcasecmp(psz, c.pszName) == 0) {
                choice.wContainer = c.wTag;
                return TRUE;
            }
        return RefuseValue("--container", psz, "wav, flac, ogg or opus");
    }
    int nTag = ContainerTagFromPath(pszOut);
    choice.wContainer = nTag > 0 ? (WORD)nTag : 0;
    return TRUE;
}

// FLAC, Ogg and Opus take no codec tag; FLAC has two depths, Ogg a quality,
// Opus one rate.
BOOL ReadFileFormatOptions(const CToolOptions& opts, ToolFormatChoice& choice)
{
    std::string strName = ContainerName(choice.wContainer);
    if (const char* psz = opts.Value("--tag")) {
        ToolError(std::string("cannot use --tag ") + psz + " with " + strName +
                  ": --tag chooses the codec of a wave file; leave it out");
        return FALSE;
    }
    DWORD dwChannels = 0, dwQuality = VORBIS_QUALITY_DEFAULT, dwBits = 0;
    if (!opts.Number("--rate", ACM_MIN_RATE, ACM_MAX_RATE, &choice.dwRate) ||
        !opts.Choice("--channels", {1, 2}, &dwChannels))
        return FALSE;
    choice.wChannels = (WORD)dwChannels;
    if (choice.wContainer == WAVE_FORMAT_FLAC) {
        if (!opts.Choice("--bits", {16, 24}, &dwBits))
            return FALSE;
    } else if (const char* psz = opts.Value("--bits")) {
        ToolError(std::string("cannot use \"") + psz + "\" for --bits: " + strName +
                  " has no bit depth to choose; leave --bits out");
        return FALSE;
    }
    choice.wBits = (WORD)dwBits;
    if (choice.wContainer == WAVE_FORMAT_OGG_VORBIS) {
        if (!opts.Number("--quality", 0, VORBIS_QUALITY_MAX, &dwQuality))
            return FALSE;
    } else if (const char* psz = opts.Value("--quality")) {
        ToolError(std::string("cannot use \"") + psz + "\" for --quality: only ogg has a quality; leave it out");
        return FALSE;
    }
    choice.wQuality = (WORD)dwQuality;
    if (choice.wContainer == WAVE_FORMAT_OPUS && choice.dwRate && choice.dwRate != OPUS_RATE)
        return RefuseValue("--rate", opts.Value("--rate"), "48000 (opus is always 48000 Hz), or leave it out");
    choice.wTag = choice.wContainer;
    return TRUE;
}

} // namespace

BOOL ReadFormatOptions(const CToolOptions& opts, ToolFormatChoice& choice, const char* pszOut)
{
    if (!ReadContainer(opts, pszOut, choice))
        return FALSE;
    if (choice.wContainer)
        return ReadFileFormatOptions(opts, choice);
    if (const char* psz = opts.Value("--quality")) {
        ToolError(std::string("cannot use \"") + psz + "\" for --quality: only ogg has a quality; leave it out");
        return FALSE;
    }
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
    case WAVE_FORMAT_FLAC:
        return MakeFileFormat(WAVE_FORMAT_FLAC, dwRate, wChannels,
                              choice.wBits ? choice.wBits : pwfxSrc->wBitsPerSample > 16 ? 24 : 16);
    case WAVE_FORMAT_OGG_VORBIS: return MakeFileFormat(WAVE_FORMAT_OGG_VORBIS, dwRate, wChannels, choice.wQuality);
    case WAVE_FORMAT_OPUS: return MakeFileFormat(WAVE_FORMAT_OPUS, OPUS_RATE, wChannels, 0);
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
