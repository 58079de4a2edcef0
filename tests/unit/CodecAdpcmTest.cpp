// The block codecs' edges: formats that make no sense, the last partial
// block, and the sizes the pipeline allocates by.
#include "AcmTestSupport.h"
#include "platform/acm/AcmFormat.h"

#include <gtest/gtest.h>

namespace {

WAVEFORMATEX* Edit(std::vector<BYTE>& record)
{
    return reinterpret_cast<WAVEFORMATEX*>(record.data());
}

MMRESULT TryOpen(const WAVEFORMATEX* pSrc, const WAVEFORMATEX* pDst)
{
    HACMSTREAM has = nullptr;
    MMRESULT mmr = acmStreamOpen(&has, nullptr, pSrc, pDst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    if (has)
        acmStreamClose(has, 0);
    return mmr;
}

std::vector<BYTE> GsmFormat(DWORD dwRate, WORD)
{
    return MakeGsm610Format(dwRate);
}

TEST(CodecAdpcm, NonsenseFormatsDoNotOpenEitherWay)
{
    struct Case
    {
        const char* pszName;
        std::vector<BYTE> (*pfnMake)(DWORD, WORD);
        void (*pfnBreak)(std::vector<BYTE>&);
    };
    const Case cases[] = {
        {"ima no channels", MakeImaAdpcmFormat, [](std::vector<BYTE>& r) { Edit(r)->nChannels = 0; }},
        {"ima three channels", MakeImaAdpcmFormat, [](std::vector<BYTE>& r) { Edit(r)->nChannels = 3; }},
        {"ima block 0", MakeImaAdpcmFormat, [](std::vector<BYTE>& r) { Edit(r)->nBlockAlign = 0; }},
        {"ima block of header only", MakeImaAdpcmFormat, [](std::vector<BYTE>& r) { Edit(r)->nBlockAlign = 4; }},
        {"ima ragged block", MakeImaAdpcmFormat, [](std::vector<BYTE>& r) { Edit(r)->nBlockAlign = 258; }},
        {"ima samples per block", MakeImaAdpcmFormat, [](std::vector<BYTE>& r) { r[18] ^= 1; }},
        {"ima 3 bits", MakeImaAdpcmFormat, [](std::vector<BYTE>& r) { Edit(r)->wBitsPerSample = 3; }},
        {"ms no channels", MakeMsAdpcmFormat, [](std::vector<BYTE>& r) { Edit(r)->nChannels = 0; }},
        {"ms block 0", MakeMsAdpcmFormat, [](std::vector<BYTE>& r) { Edit(r)->nBlockAlign = 0; }},
        {"ms samples per block", MakeMsAdpcmFormat, [](std::vector<BYTE>& r) { r[18] ^= 1; }},
        {"ms no pairs", MakeMsAdpcmFormat, [](std::vector<BYTE>& r) { r[20] = 0; }},
        {"ms pairs beyond the record", MakeMsAdpcmFormat, [](std::vector<BYTE>& r) { r[20] = 8; }},
        {"ms no extra bytes", MakeMsAdpcmFormat, [](std::vector<BYTE>& r) { Edit(r)->cbSize = 0; }},
        {"gsm stereo", GsmFormat, [](std::vector<BYTE>& r) { Edit(r)->nChannels = 2; }},
        {"gsm block 64", GsmFormat, [](std::vector<BYTE>& r) { Edit(r)->nBlockAlign = 64; }},
        {"gsm samples per block", GsmFormat, [](std::vector<BYTE>& r) { r[18] = 0x41; }},
        {"gsm no rate", GsmFormat, [](std::vector<BYTE>& r) { Edit(r)->nSamplesPerSec = 0; }},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> record = c.pfnMake(22050, 1);
        WAVEFORMATEX pcm = Pcm16(22050, 1);
        ASSERT_EQ(TryOpen(AsFormat(record), &pcm), MMSYSERR_NOERROR) << c.pszName << " (before breaking)";
        c.pfnBreak(record);
        EXPECT_EQ(TryOpen(AsFormat(record), &pcm), ACMERR_NOTPOSSIBLE) << c.pszName;
        EXPECT_EQ(TryOpen(&pcm, AsFormat(record)), ACMERR_NOTPOSSIBLE) << c.pszName;
    }
}

TEST(CodecAdpcm, OnlySixteenBitPcmOfTheSameShapeIsThePartner)
{
    for (auto pfnMake : {MakeImaAdpcmFormat, MakeMsAdpcmFormat}) {
        std::vector<BYTE> record = pfnMake(22050, 2);
        WAVEFORMATEX others[] = {Pcm16(22050, 1), Pcm16(44100, 2), PcmFormat(WAVE_FORMAT_PCM, 22050, 8, 2),
                                 PcmFormat(WAVE_FORMAT_IEEE_FLOAT, 22050, 32, 2)};
        for (const WAVEFORMATEX& pcm : others) {
            EXPECT_EQ(TryOpen(AsFormat(record), &pcm), ACMERR_NOTPOSSIBLE);
            EXPECT_EQ(TryOpen(&pcm, AsFormat(record)), ACMERR_NOTPOSSIBLE);
        }
    }
}

// Encoding a signal that ends inside a block gives a whole last block. With
// the block-align flag every whole frame is taken and the frames of the
// unfinished block wait inside; the final piece (here empty) pads them out.
TEST(CodecAdpcm, PartialLastBlockIsPaddedOnlyWhenFinal)
{
    for (auto pfnMake : {MakeImaAdpcmFormat, MakeMsAdpcmFormat}) {
        std::vector<BYTE> record = pfnMake(8000, 1);
        const WAVEFORMATEX* pwfx = AsFormat(record);
        DWORD nSamplesPerBlock = ReadLe16(record.data() + 18);
        WAVEFORMATEX pcm = Pcm16(8000, 1);
        std::vector<int16_t> signal(nSamplesPerBlock + 100, 1000);
        std::vector<BYTE> input = ToBytes(signal), encoded, decoded;
        input.push_back(0x55); // half a frame: never a sample
        HACMSTREAM has = nullptr;
        ASSERT_EQ(acmStreamOpen(&has, nullptr, &pcm, pwfx, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
        DWORD cbDst = 0;
        ASSERT_EQ(acmStreamSize(has, static_cast<DWORD>(input.size()), &cbDst, ACM_STREAMSIZEF_SOURCE), 0u);
        EXPECT_GE(cbDst, 2u * pwfx->nBlockAlign);
        std::vector<BYTE> out(cbDst);
        ACMSTREAMHEADER ash = {};
        ash.cbStruct = 84;
        ash.pbSrc = input.data();
        ash.cbSrcLength = static_cast<DWORD>(input.size());
        ash.pbDst = out.data();
        ash.cbDstLength = cbDst;
        ASSERT_EQ(acmStreamPrepareHeader(has, &ash, 0), MMSYSERR_NOERROR);
        ASSERT_EQ(acmStreamConvert(has, &ash, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
        EXPECT_EQ(ash.cbSrcLengthUsed, input.size() - 1);
        EXPECT_EQ(ash.cbDstLengthUsed, pwfx->nBlockAlign);
        encoded.assign(out.begin(), out.begin() + ash.cbDstLengthUsed);
        ash.pbSrc = input.data() + ash.cbSrcLengthUsed;
        ash.cbSrcLength = 1;
        ASSERT_EQ(acmStreamConvert(has, &ash, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(ash.cbSrcLengthUsed, 1u);
        EXPECT_EQ(ash.cbDstLengthUsed, pwfx->nBlockAlign);
        encoded.insert(encoded.end(), out.begin(), out.begin() + ash.cbDstLengthUsed);
        ash.pbSrc = input.data();
        ash.cbSrcLength = static_cast<DWORD>(input.size());
        EXPECT_EQ(acmStreamUnprepareHeader(has, &ash, 0), MMSYSERR_NOERROR);
        acmStreamClose(has, 0);

        // Decoding gives the signal back, then the silence that filled it out.
        ASSERT_EQ(ConvertAll(pwfx, &pcm, encoded, pwfx->nBlockAlign, decoded), MMSYSERR_NOERROR);
        std::vector<int16_t> samples = FromBytes<int16_t>(decoded);
        ASSERT_EQ(samples.size(), 2u * nSamplesPerBlock);
        EXPECT_NEAR(samples[nSamplesPerBlock + 50], 1000, 100);
        EXPECT_NEAR(samples.back(), 0, 100);
    }
}

// A file cut inside its last block still gives the samples that block
// holds: IMA in whole 8-sample groups, MS ADPCM by the code.
TEST(CodecAdpcm, TruncatedLastBlockDecodesWhatItHolds)
{
    struct Case
    {
        std::vector<BYTE> (*pfnMake)(DWORD, WORD);
        WORD nChannels;
        DWORD cbCut;      // bytes of the last block left
        size_t nFrames;   // frames it yields
    };
    const Case cases[] = {
        {MakeImaAdpcmFormat, 1, 4 + 8 + 3, 1 + 16},  // header, two groups, a ragged end
        {MakeImaAdpcmFormat, 2, 8 + 16, 1 + 16},
        {MakeImaAdpcmFormat, 1, 3, 0},               // not even the header
        {MakeMsAdpcmFormat, 1, 7 + 5, 2 + 10},
        {MakeMsAdpcmFormat, 2, 14 + 5, 2 + 5},
        {MakeMsAdpcmFormat, 2, 13, 0},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> record = c.pfnMake(11025, c.nChannels);
        const WAVEFORMATEX* pwfx = AsFormat(record);
        WAVEFORMATEX pcm = Pcm16(11025, c.nChannels);
        std::vector<BYTE> encoded, decoded;
        std::vector<int16_t> signal(4096 * c.nChannels, -700);
        ASSERT_EQ(ConvertAll(&pcm, pwfx, ToBytes(signal), 8192, encoded), MMSYSERR_NOERROR);
        encoded.resize(pwfx->nBlockAlign + c.cbCut);
        ASSERT_EQ(ConvertAll(pwfx, &pcm, encoded, pwfx->nBlockAlign * 2, decoded), MMSYSERR_NOERROR);
        DWORD nSamplesPerBlock = ReadLe16(record.data() + 18);
        EXPECT_EQ(decoded.size(), (nSamplesPerBlock + c.nFrames) * 2 * c.nChannels)
            << pwfx->wFormatTag << " cut " << c.cbCut;
    }
}

} // namespace

namespace {

// A damaged MS ADPCM file: extreme predictor pairs and a block of codes that
// keep growing the step. Decoding stays within 16 bits and ends.
TEST(CodecAdpcm, MsAdpcmSurvivesExtremePairsAndSteps)
{
    std::vector<BYTE> record = MakeMsAdpcmFormat(8000, 1);
    for (int i = 0; i < 7; i++) {
        WriteLe16(record.data() + 18 + 4 + 4 * i, 0x8000);
        WriteLe16(record.data() + 18 + 6 + 4 * i, 0x8000);
    }
    const WAVEFORMATEX* pwfx = AsFormat(record);
    std::vector<BYTE> block(pwfx->nBlockAlign, 0x88); // every code -8: the step triples each time
    block[0] = 6;
    WriteLe16(&block[1], 0x7FFF); // delta
    WriteLe16(&block[3], 0x8000); // the two first samples at the bottom
    WriteLe16(&block[5], 0x8000);
    WAVEFORMATEX pcm = Pcm16(8000, 1);
    std::vector<BYTE> output;
    ASSERT_EQ(ConvertAll(pwfx, &pcm, block, pwfx->nBlockAlign, output), MMSYSERR_NOERROR);
    EXPECT_EQ(output.size(), 2u * ReadLe16(record.data() + 18));
}

} // namespace

namespace {

// The step index stops at 88, the last step (32767), however far a header
// or the codes push it: a header at or above the top, then codes 7 and 15 in
// turn, which keep raising the index. Each swing is then the largest step's:
// up to the ceiling of the samples, and down by the whole swing. A ceiling one
// lower gives other samples; none reads past the tables.
TEST(CodecAdpcm, ImaStepIndexStopsAtTheLastStep)
{
    std::vector<BYTE> record = MakeImaAdpcmFormat(8000, 1);
    const WAVEFORMATEX* pwfx = AsFormat(record);
    const int nSwing = (32767 >> 3) + 32767 + (32767 >> 1) + (32767 >> 2);
    for (int nHeaderIndex : {88, 89, 200}) {
        SCOPED_TRACE(nHeaderIndex);
        std::vector<BYTE> block(pwfx->nBlockAlign, 0xF7); // low nibble 7, then 15
        block[0] = block[1] = 0;                           // predictor 0
        block[2] = (BYTE)nHeaderIndex;
        block[3] = 0;
        WAVEFORMATEX pcm = Pcm16(8000, 1);
        std::vector<BYTE> output;
        ASSERT_EQ(ConvertAll(pwfx, &pcm, block, pwfx->nBlockAlign, output), MMSYSERR_NOERROR);
        std::vector<int16_t> samples = FromBytes<int16_t>(output);
        ASSERT_GT(samples.size(), 40u);
        EXPECT_EQ(samples[0], 0);
        for (size_t i = 1; i < samples.size(); i++)
            ASSERT_EQ(samples[i], i % 2 ? 32767 : 32767 - nSwing) << i;
    }
}

} // namespace
