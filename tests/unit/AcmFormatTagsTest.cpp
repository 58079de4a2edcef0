#include "AcmTestSupport.h"
#include "platform/acm/AcmFormat.h"
#include "platform/acm/AcmFormatChoose.h"
#include "platform/acm/FileFormats.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(AcmFormatTags, NamesByIndexAndByTag)
{
    const struct
    {
        DWORD dwTag;
        const char* pszName;
    } expected[] = {
        {WAVE_FORMAT_PCM, "PCM"},           {WAVE_FORMAT_IEEE_FLOAT, "IEEE Float"},
        {WAVE_FORMAT_IMA_ADPCM, "IMA ADPCM"}, {WAVE_FORMAT_ADPCM, "MS ADPCM"},
        {WAVE_FORMAT_ALAW, "CCITT A-Law"},  {WAVE_FORMAT_MULAW, "CCITT u-Law"},
        {WAVE_FORMAT_GSM610, "GSM 6.10"},   {WAVE_FORMAT_MPEGLAYER3, "MPEG Layer-3"},
        {WAVE_FORMAT_FLAC, "FLAC"},         {WAVE_FORMAT_OGG_VORBIS, "Ogg Vorbis"},
        {WAVE_FORMAT_OPUS, "Opus"},
    };
    for (DWORD i = 0; i < sizeof(expected) / sizeof(expected[0]); i++) {
        ACMFORMATTAGDETAILS byIndex = {};
        byIndex.cbStruct = sizeof(byIndex);
        byIndex.dwFormatTagIndex = i;
        ASSERT_EQ(acmFormatTagDetails(nullptr, &byIndex, ACM_FORMATTAGDETAILSF_INDEX), MMSYSERR_NOERROR);
        EXPECT_EQ(byIndex.dwFormatTag, expected[i].dwTag);
        EXPECT_STREQ(byIndex.szFormatTag, expected[i].pszName);

        ACMFORMATTAGDETAILS byTag = {};
        byTag.cbStruct = sizeof(byTag);
        byTag.dwFormatTag = expected[i].dwTag;
        ASSERT_EQ(acmFormatTagDetails(nullptr, &byTag, ACM_FORMATTAGDETAILSF_FORMATTAG), MMSYSERR_NOERROR);
        EXPECT_EQ(byTag.dwFormatTagIndex, i);
        EXPECT_STREQ(byTag.szFormatTag, expected[i].pszName);
        EXPECT_GE(byTag.cbFormatSize, 18u);
    }
    ACMFORMATTAGDETAILS none = {};
    none.cbStruct = sizeof(none);
    none.dwFormatTagIndex = 11;
    EXPECT_EQ(acmFormatTagDetails(nullptr, &none, ACM_FORMATTAGDETAILSF_INDEX), ACMERR_NOTPOSSIBLE);
    none.dwFormatTag = 0x4242;
    EXPECT_EQ(acmFormatTagDetails(nullptr, &none, ACM_FORMATTAGDETAILSF_FORMATTAG), ACMERR_NOTPOSSIBLE);
    none.cbStruct = 8;
    EXPECT_EQ(acmFormatTagDetails(nullptr, &none, ACM_FORMATTAGDETAILSF_INDEX), MMSYSERR_INVALPARAM);
}

// Every listed format is one the pipeline reaches: it opens from 16-bit PCM
// of its own rate and channels.
TEST(AcmFormatTags, EnumeratedFormatsOpenFromPcm)
{
    WAVEFORMATEX src = Pcm16(44100, 2);
    std::vector<std::vector<BYTE>> formats;
    ASSERT_TRUE(AcmEnumConvertibleFormats(&src, formats));
    std::set<WORD> tags;
    for (const std::vector<BYTE>& record : formats) {
        const WAVEFORMATEX* pwfx = AsFormat(record);
        ASSERT_EQ(record.size(), 18u + pwfx->cbSize);
        tags.insert(pwfx->wFormatTag);
        ACMFORMATTAGDETAILS details = {};
        details.cbStruct = sizeof(details);
        details.dwFormatTag = pwfx->wFormatTag;
        ASSERT_EQ(acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG), MMSYSERR_NOERROR);
        EXPECT_LE(record.size(), details.cbFormatSize);
        WAVEFORMATEX pcm = Pcm16(pwfx->nSamplesPerSec, pwfx->nChannels);
        HACMSTREAM has = nullptr;
        EXPECT_EQ(acmStreamOpen(&has, nullptr, &pcm, pwfx, nullptr, 0, 0, 0), MMSYSERR_NOERROR)
            << std::hex << pwfx->wFormatTag << std::dec << " " << pwfx->nSamplesPerSec << " " << pwfx->nChannels;
        if (has)
            acmStreamClose(has, 0);
    }
    EXPECT_EQ(tags, (std::set<WORD>{WAVE_FORMAT_PCM, WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_IMA_ADPCM, WAVE_FORMAT_ADPCM,
                                    WAVE_FORMAT_ALAW, WAVE_FORMAT_MULAW, WAVE_FORMAT_GSM610}));
    // A codec source offers the same: the converter decodes it first.
    std::vector<BYTE> ima = MakeImaAdpcmFormat(22050, 1);
    std::vector<std::vector<BYTE>> fromIma;
    ASSERT_TRUE(AcmEnumConvertibleFormats(AsFormat(ima), fromIma));
    EXPECT_EQ(fromIma.size(), formats.size());
    WAVEFORMATEX nonsense = src;
    nonsense.nChannels = 0;
    EXPECT_FALSE(AcmEnumConvertibleFormats(&nonsense, formats));
    EXPECT_TRUE(formats.empty());
}

} // namespace

// The chooser's pick within a codec: rate first, then channels, then sample
// size; the first of equals.
TEST(AcmFormatTags, NearestFormatGoesByRateThenChannelsThenBits)
{
    auto record = [](DWORD dwRate, WORD nChannels, WORD wBits) {
        WAVEFORMATEX wfx = {WAVE_FORMAT_PCM, nChannels, dwRate, 0, (WORD)(nChannels * wBits / 8), wBits, 0};
        wfx.nAvgBytesPerSec = dwRate * wfx.nBlockAlign;
        const BYTE* pb = reinterpret_cast<const BYTE*>(&wfx);
        return std::vector<BYTE>(pb, pb + sizeof(wfx));
    };
    AcmChooserTag tag;
    tag.wTag = WAVE_FORMAT_PCM;
    tag.formats = {record(8000, 1, 16), record(11025, 2, 16), record(44100, 1, 16), record(44100, 2, 8),
                   record(44100, 2, 16), record(44100, 2, 16)};
    struct Case
    {
        DWORD dwRate;
        WORD nChannels;
        WORD wBits;
        int nExpected;
    } cases[] = {
        {44100, 2, 16, 4}, // exact, the first of two
        {48000, 2, 16, 4}, // nearest rate
        {22050, 2, 16, 1}, // 11025 away below, 22050 above
        {44100, 2, 24, 4}, // 8 bits away beats 16
        {44100, 1, 8, 2},  // channels before bits
        {8000, 2, 16, 0},  // the only 8000 is mono
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dwRate);
        std::vector<BYTE> want = record(c.dwRate, c.nChannels, c.wBits);
        EXPECT_EQ(AcmNearestFormat(tag, reinterpret_cast<const WAVEFORMATEX*>(want.data())), c.nExpected);
    }
    EXPECT_EQ(AcmNearestFormat(tag, nullptr), 0);
    EXPECT_EQ(AcmNearestFormat(AcmChooserTag{}, reinterpret_cast<const WAVEFORMATEX*>(tag.formats[0].data())), -1);
}
