// Format-tag details and the list of formats a source can be turned into.
#include "platform/acm/Acm.h"
#include "platform/acm/AcmFormat.h"
#include "platform/acm/FileFormats.h"

#include <cstring>
#include <utility>

#define ACMDRIVERDETAILS_SUPPORTF_CODEC 0x00000001
#define ACMDRIVERDETAILS_SUPPORTF_CONVERTER 0x00000002

namespace {

struct FormatTagInfo
{
    WORD wTag;
    DWORD cbFormatSize;
    DWORD fdwSupport;
    DWORD cStandardFormats;
    const char* pszName;
};

const DWORD g_dwRates[] = {8000, 11025, 22050, 44100, 48000};
const DWORD g_nRates = sizeof(g_dwRates) / sizeof(g_dwRates[0]);
const WORD g_wPcmBits[] = {8, 16, 24, 32};

// Standard formats: the rates above in mono and stereo (PCM in each of its
// depths); GSM is mono only and MPEG layer 3 is read, never written. Sizes
// are of the whole record with its extra bytes, PCM's 18 included, so a
// caller that allocates by them can always hold the record it gets.
const FormatTagInfo g_tags[] = {
    {WAVE_FORMAT_PCM, 18, ACMDRIVERDETAILS_SUPPORTF_CONVERTER, g_nRates * 2 * 4, "PCM"},
    {WAVE_FORMAT_IEEE_FLOAT, 18, ACMDRIVERDETAILS_SUPPORTF_CONVERTER, g_nRates * 2, "IEEE Float"},
    {WAVE_FORMAT_IMA_ADPCM, 20, ACMDRIVERDETAILS_SUPPORTF_CODEC, g_nRates * 2, "IMA ADPCM"},
    {WAVE_FORMAT_ADPCM, 50, ACMDRIVERDETAILS_SUPPORTF_CODEC, g_nRates * 2, "MS ADPCM"},
    {WAVE_FORMAT_ALAW, 18, ACMDRIVERDETAILS_SUPPORTF_CODEC, g_nRates * 2, "CCITT A-Law"},
    {WAVE_FORMAT_MULAW, 18, ACMDRIVERDETAILS_SUPPORTF_CODEC, g_nRates * 2, "CCITT u-Law"},
    {WAVE_FORMAT_GSM610, 20, ACMDRIVERDETAILS_SUPPORTF_CODEC, g_nRates, "GSM 6.10"},
    {WAVE_FORMAT_MPEGLAYER3, 30, ACMDRIVERDETAILS_SUPPORTF_CODEC, 0, "MPEG Layer-3"},
    // Whole files, written by the sound file writer: named and offered here,
    // converted by no stage.
    {WAVE_FORMAT_FLAC, 20, 0, 20, "FLAC"},
    {WAVE_FORMAT_OGG_VORBIS, 20, 0, 44, "Ogg Vorbis"},
    {WAVE_FORMAT_OPUS, 20, 0, 2, "Opus"},
};
const DWORD g_nTags = sizeof(g_tags) / sizeof(g_tags[0]);

const FormatTagInfo* FindTag(const ACMFORMATTAGDETAILS* paftd, DWORD fdwDetails)
{
    if (fdwDetails == ACM_FORMATTAGDETAILSF_INDEX)
        return paftd->dwFormatTagIndex < g_nTags ? &g_tags[paftd->dwFormatTagIndex] : nullptr;
    for (const FormatTagInfo& info : g_tags)
        if (info.wTag == paftd->dwFormatTag)
            return &info;
    return nullptr;
}

// Whether the service can read the source at all: a stream from it to
// 16-bit PCM with its own rate and channels opens.
bool CanOpen(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst)
{
    HACMSTREAM has = nullptr;
    if (acmStreamOpen(&has, nullptr, pwfxSrc, pwfxDst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) !=
        MMSYSERR_NOERROR)
        return false;
    acmStreamClose(has, 0);
    return true;
}

WAVEFORMATEX Pcm16Like(const WAVEFORMATEX* pwfx)
{
    WAVEFORMATEX wfxPcm = {WAVE_FORMAT_PCM, pwfx->nChannels, pwfx->nSamplesPerSec, 0,
                           static_cast<WORD>(2 * pwfx->nChannels), 16, 0};
    wfxPcm.nAvgBytesPerSec = wfxPcm.nSamplesPerSec * wfxPcm.nBlockAlign;
    return wfxPcm;
}

bool IsReadable(const WAVEFORMATEX* pwfxSrc)
{
    WAVEFORMATEX wfxPcm = Pcm16Like(pwfxSrc);
    return CanOpen(pwfxSrc, &wfxPcm);
}

// Offers a format only when its last stage, from 16-bit PCM, really opens.
void Offer(std::vector<std::vector<BYTE>>& formats, std::vector<BYTE> record)
{
    const WAVEFORMATEX* pwfx = reinterpret_cast<const WAVEFORMATEX*>(record.data());
    WAVEFORMATEX wfxPcm = Pcm16Like(pwfx);
    if (CanOpen(&wfxPcm, pwfx))
        formats.push_back(std::move(record));
}

} // namespace

MMRESULT acmFormatTagDetails(void* /*had*/, ACMFORMATTAGDETAILS* paftd, DWORD fdwDetails)
{
    if (!paftd || paftd->cbStruct < sizeof(ACMFORMATTAGDETAILS))
        return MMSYSERR_INVALPARAM;
    if (fdwDetails != ACM_FORMATTAGDETAILSF_INDEX && fdwDetails != ACM_FORMATTAGDETAILSF_FORMATTAG)
        return MMSYSERR_INVALFLAG;
    const FormatTagInfo* pInfo = FindTag(paftd, fdwDetails);
    if (!pInfo)
        return ACMERR_NOTPOSSIBLE;
    paftd->dwFormatTagIndex = static_cast<DWORD>(pInfo - g_tags);
    paftd->dwFormatTag = pInfo->wTag;
    paftd->cbFormatSize = pInfo->cbFormatSize;
    paftd->fdwSupport = pInfo->fdwSupport;
    paftd->cStandardFormats = pInfo->cStandardFormats;
    std::memset(paftd->szFormatTag, 0, sizeof(paftd->szFormatTag));
    std::strncpy(paftd->szFormatTag, pInfo->pszName, sizeof(paftd->szFormatTag) - 1);
    return MMSYSERR_NOERROR;
}

// The converter chains stages (decode, reshape, encode), so whatever the
// service reads it can turn into every standard format.
bool AcmEnumConvertibleFormats(const WAVEFORMATEX* pwfxSrc, std::vector<std::vector<BYTE>>& formats)
{
    formats.clear();
    if (!pwfxSrc || !IsReadable(pwfxSrc))
        return false;
    for (DWORD dwRate : g_dwRates)
        for (WORD nCh = 1; nCh <= 2; nCh++)
            for (WORD wBits : g_wPcmBits)
                Offer(formats, MakePcmFormat(WAVE_FORMAT_PCM, dwRate, wBits, nCh));
    for (DWORD dwRate : g_dwRates)
        for (WORD nCh = 1; nCh <= 2; nCh++)
            Offer(formats, MakePcmFormat(WAVE_FORMAT_IEEE_FLOAT, dwRate, 32, nCh));
    for (DWORD dwRate : g_dwRates)
        for (WORD nCh = 1; nCh <= 2; nCh++)
            Offer(formats, MakeImaAdpcmFormat(dwRate, nCh));
    for (DWORD dwRate : g_dwRates)
        for (WORD nCh = 1; nCh <= 2; nCh++)
            Offer(formats, MakeMsAdpcmFormat(dwRate, nCh));
    for (WORD wTag : {WORD(WAVE_FORMAT_ALAW), WORD(WAVE_FORMAT_MULAW)})
        for (DWORD dwRate : g_dwRates)
            for (WORD nCh = 1; nCh <= 2; nCh++)
                Offer(formats, MakeG711Format(wTag, dwRate, nCh));
    for (DWORD dwRate : g_dwRates)
        Offer(formats, MakeGsm610Format(dwRate));
    return true;
}
