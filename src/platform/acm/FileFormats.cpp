#include "platform/acm/FileFormats.h"

#include "platform/acm/AcmFormat.h"

namespace {

const DWORD g_dwFileRates[] = {22050, 44100, 48000, 88200, 96000};

// What a second of each takes, near enough to size a file before it is made.
DWORD EstimateBytesPerSecond(WORD wTag, DWORD dwRate, WORD nChannels, WORD wSetting)
{
    switch (wTag) {
    case WAVE_FORMAT_FLAC: return dwRate * nChannels * wSetting / 8;
    case WAVE_FORMAT_OGG_VORBIS: return (48 + 24 * wSetting) * 1000 / 8 * nChannels / 2 + 4000;
    default: return 96000 / 8;
    }
}

} // namespace

BOOL IsFileFormatTag(WORD wTag)
{
    return wTag == WAVE_FORMAT_FLAC || wTag == WAVE_FORMAT_OGG_VORBIS || wTag == WAVE_FORMAT_OPUS;
}

std::vector<BYTE> MakeFileFormat(WORD wTag, DWORD dwRate, WORD nChannels, WORD wSetting)
{
    if (!IsFileFormatTag(wTag) || nChannels < 1 || nChannels > 2 || dwRate < ACM_MIN_RATE || dwRate > ACM_MAX_RATE)
        return {};
    if (wTag == WAVE_FORMAT_FLAC && wSetting != 16 && wSetting != 24)
        return {};
    if (wTag == WAVE_FORMAT_OGG_VORBIS && wSetting > VORBIS_QUALITY_MAX)
        return {};
    if (wTag == WAVE_FORMAT_OPUS)
        dwRate = OPUS_RATE;
    std::vector<BYTE> record(20, 0);
    auto* pwfx = reinterpret_cast<WAVEFORMATEX*>(record.data());
    pwfx->wFormatTag = wTag;
    pwfx->nChannels = nChannels;
    pwfx->nSamplesPerSec = dwRate;
    pwfx->wBitsPerSample = wTag == WAVE_FORMAT_FLAC ? wSetting : 0;
    pwfx->nBlockAlign = (WORD)(nChannels * (wTag == WAVE_FORMAT_FLAC ? wSetting / 8 : 2));
    pwfx->nAvgBytesPerSec = EstimateBytesPerSecond(wTag, dwRate, nChannels, wSetting);
    pwfx->cbSize = 2;
    WriteLe16(record.data() + 18, wTag == WAVE_FORMAT_OGG_VORBIS ? wSetting : 0);
    return record;
}

WORD GetVorbisQuality(const WAVEFORMATEX* pwfx)
{
    const BYTE* p = pwfx && pwfx->wFormatTag == WAVE_FORMAT_OGG_VORBIS ? GetFormatExtra(pwfx, 2) : nullptr;
    WORD w = p ? ReadLe16(p) : VORBIS_QUALITY_DEFAULT;
    return w > VORBIS_QUALITY_MAX ? VORBIS_QUALITY_DEFAULT : w;
}

void EnumFileFormats(std::vector<std::vector<BYTE>>& formats)
{
    for (WORD wBits : {16, 24})
        for (DWORD dwRate : g_dwFileRates)
            for (WORD nCh = 1; nCh <= 2; nCh++)
                formats.push_back(MakeFileFormat(WAVE_FORMAT_FLAC, dwRate, nCh, wBits));
    for (WORD wQuality = 0; wQuality <= VORBIS_QUALITY_MAX; wQuality++)
        for (DWORD dwRate : {44100u, 48000u})
            for (WORD nCh = 1; nCh <= 2; nCh++)
                formats.push_back(MakeFileFormat(WAVE_FORMAT_OGG_VORBIS, dwRate, nCh, wQuality));
    for (WORD nCh = 1; nCh <= 2; nCh++)
        formats.push_back(MakeFileFormat(WAVE_FORMAT_OPUS, OPUS_RATE, nCh, 0));
}
