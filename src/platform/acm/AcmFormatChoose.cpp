#include "platform/acm/AcmFormatChoose.h"

#include "platform/acm/Acm.h"
#include "platform/acm/FileFormats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

PFN_ACMFORMATCHOOSEUI g_pfnChooseUi = nullptr;

bool Opens(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst)
{
    HACMSTREAM has = nullptr;
    if (acmStreamOpen(&has, nullptr, pwfxSrc, pwfxDst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) !=
        MMSYSERR_NOERROR)
        return false;
    acmStreamClose(has, 0);
    return true;
}

WAVEFORMATEX Pcm16(DWORD dwRate, WORD nChannels)
{
    WAVEFORMATEX wfx = {WAVE_FORMAT_PCM, nChannels, dwRate, 0, (WORD)(2 * nChannels), 16, 0};
    wfx.nAvgBytesPerSec = dwRate * wfx.nBlockAlign;
    return wfx;
}

bool SamePcm(const WAVEFORMATEX& a, const WAVEFORMATEX* b)
{
    return b->wFormatTag == WAVE_FORMAT_PCM && a.nChannels == b->nChannels && a.nSamplesPerSec == b->nSamplesPerSec &&
           a.wBitsPerSample == b->wBitsPerSample;
}

// The stages a conversion from pwfxSrc to pwfxDst goes through: decoding
// to 16 bits, reshaping rate and channels, encoding. Each must open.
bool ChainOpens(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst)
{
    WAVEFORMATEX wfxIn = Pcm16(pwfxSrc->nSamplesPerSec, pwfxSrc->nChannels);
    WAVEFORMATEX wfxOut = Pcm16(pwfxDst->nSamplesPerSec, pwfxDst->nChannels);
    if (!SamePcm(wfxIn, pwfxSrc) && !Opens(pwfxSrc, &wfxIn))
        return false;
    if (!SamePcm(wfxOut, &wfxIn) && !Opens(&wfxIn, &wfxOut))
        return false;
    return SamePcm(wfxOut, pwfxDst) || Opens(&wfxOut, pwfxDst);
}

} // namespace

bool AcmListChooserFormats(const WAVEFORMATEX* pwfxEnum, std::vector<AcmChooserTag>& tags)
{
    tags.clear();
    // Everything the service writes is offered from 16-bit stereo PCM.
    WAVEFORMATEX wfxAny = Pcm16(44100, 2);
    const WAVEFORMATEX* pwfxFrom = pwfxEnum ? pwfxEnum : &wfxAny;
    std::vector<std::vector<BYTE>> formats;
    if (!AcmEnumConvertibleFormats(pwfxFrom, formats))
        return false;
    EnumFileFormats(formats);
    for (DWORD i = 0;; i++) {
        ACMFORMATTAGDETAILS details = {};
        details.cbStruct = sizeof(details);
        details.dwFormatTagIndex = i;
        if (acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_INDEX) != MMSYSERR_NOERROR)
            break;
        AcmChooserTag tag;
        tag.wTag = (WORD)details.dwFormatTag;
        tag.strName = details.szFormatTag;
        for (const std::vector<BYTE>& f : formats) {
            const WAVEFORMATEX* pwfx = reinterpret_cast<const WAVEFORMATEX*>(f.data());
            // A file format is written from 16-bit PCM at its rate and channels.
            WAVEFORMATEX wfxFeed = Pcm16(pwfx->nSamplesPerSec, pwfx->nChannels);
            const WAVEFORMATEX* pwfxLast = IsFileFormatTag(pwfx->wFormatTag) ? &wfxFeed : pwfx;
            if (pwfx->wFormatTag == tag.wTag && (!pwfxEnum || ChainOpens(pwfxEnum, pwfxLast)))
                tag.formats.push_back(f);
        }
        if (!tag.formats.empty())
            tags.push_back(std::move(tag));
    }
    return !tags.empty();
}

int AcmNearestFormat(const AcmChooserTag& tag, const WAVEFORMATEX* pwfx)
{
    if (tag.formats.empty())
        return -1;
    if (!pwfx)
        return 0;
    auto distance = [](DWORD a, DWORD b) { return a > b ? a - b : b - a; };
    int nBest = 0;
    DWORD adwBest[3] = {~0u, ~0u, ~0u};
    for (size_t i = 0; i < tag.formats.size(); i++) {
        const WAVEFORMATEX* pwfxOffer = reinterpret_cast<const WAVEFORMATEX*>(tag.formats[i].data());
        const DWORD adw[3] = {distance(pwfxOffer->nSamplesPerSec, pwfx->nSamplesPerSec),
                              distance(pwfxOffer->nChannels, pwfx->nChannels),
                              distance(pwfxOffer->wBitsPerSample, pwfx->wBitsPerSample)};
        if (std::lexicographical_compare(adw, adw + 3, adwBest, adwBest + 3)) {
            std::copy(adw, adw + 3, adwBest);
            nBest = (int)i;
        }
    }
    return nBest;
}

std::string AcmDescribeChoice(const WAVEFORMATEX* pwfx)
{
    char szBits[24] = "";
    if (pwfx->wFormatTag == WAVE_FORMAT_OGG_VORBIS)
        snprintf(szBits, sizeof(szBits), ", Quality %u", GetVorbisQuality(pwfx));
    else if (pwfx->wBitsPerSample)
        snprintf(szBits, sizeof(szBits), ", %u Bit", pwfx->wBitsPerSample);
    char szChannels[24];
    if (pwfx->nChannels == 1)
        snprintf(szChannels, sizeof(szChannels), "Mono");
    else if (pwfx->nChannels == 2)
        snprintf(szChannels, sizeof(szChannels), "Stereo");
    else
        snprintf(szChannels, sizeof(szChannels), "%u Channels", pwfx->nChannels);
    char sz[ACMFORMATCHOOSE_FORMAT_CHARS];
    // A file format's size depends on the sound; it gets no byte rate.
    if (IsFileFormatTag(pwfx->wFormatTag)) {
        snprintf(sz, sizeof(sz), "%u Hz%s, %s", pwfx->nSamplesPerSec, szBits, szChannels);
        return sz;
    }
    snprintf(sz, sizeof(sz), "%u Hz%s, %s, %u KB/s", pwfx->nSamplesPerSec, szBits, szChannels,
             (pwfx->nAvgBytesPerSec + 512) / 1024);
    return sz;
}

void AcmSetFormatChooseUi(PFN_ACMFORMATCHOOSEUI pfnUi)
{
    g_pfnChooseUi = pfnUi;
}

MMRESULT AcmStoreChoice(ACMFORMATCHOOSE* pafmtc, const AcmChooserTag& tag, const std::vector<BYTE>& format)
{
    if (!pafmtc->pwfx || format.size() > pafmtc->cbwfx)
        return ACMERR_NOTPOSSIBLE;
    std::memcpy(pafmtc->pwfx, format.data(), format.size());
    std::snprintf(pafmtc->szFormatTag, sizeof(pafmtc->szFormatTag), "%s", tag.strName.c_str());
    std::snprintf(pafmtc->szFormat, sizeof(pafmtc->szFormat), "%s",
                  AcmDescribeChoice(reinterpret_cast<const WAVEFORMATEX*>(format.data())).c_str());
    return MMSYSERR_NOERROR;
}

MMRESULT acmFormatChoose(ACMFORMATCHOOSE* pafmtc)
{
    if (!pafmtc || pafmtc->cbStruct < ACMFORMATCHOOSE_SIZE || !pafmtc->pwfx || pafmtc->cbwfx < sizeof(WAVEFORMATEX))
        return MMSYSERR_INVALPARAM;
    if ((pafmtc->fdwEnum & ACM_FORMATENUMF_CONVERT) && !pafmtc->pwfxEnum)
        return MMSYSERR_INVALPARAM;
    std::vector<AcmChooserTag> tags;
    const WAVEFORMATEX* pwfxEnum = (pafmtc->fdwEnum & ACM_FORMATENUMF_CONVERT) ? pafmtc->pwfxEnum : nullptr;
    if (!AcmListChooserFormats(pwfxEnum, tags))
        return ACMERR_NOTPOSSIBLE;
    if (!g_pfnChooseUi)
        return MMSYSERR_NOTSUPPORTED;
    return g_pfnChooseUi(pafmtc, tags);
}
