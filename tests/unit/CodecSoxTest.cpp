// Each codec against sox: files sox encodes decode here as sox decodes them,
// and files encoded here decode in sox close to the original.
#include "CodecTestFiles.h"
#include "platform/acm/AcmFormat.h"

namespace {

struct CodecCase
{
    const char* pszName;
    const char* pszSoxEncoding; // sox output options for the codec
    DWORD dwRate;
    WORD nChannels;
    std::vector<BYTE> (*pfnFormat)(DWORD dwRate, WORD nChannels); // our encoder's target
    bool bDecodeExact;  // our decoding of sox's file equals sox's, sample for sample
    bool bEncodeExact;  // our encoding equals sox's byte for byte
    double dMinSnrDb;   // our encoder's round trip through sox's decoder
};

std::vector<BYTE> Alaw(DWORD dwRate, WORD nChannels)
{
    return MakeG711Format(WAVE_FORMAT_ALAW, dwRate, nChannels);
}

std::vector<BYTE> Mulaw(DWORD dwRate, WORD nChannels)
{
    return MakeG711Format(WAVE_FORMAT_MULAW, dwRate, nChannels);
}

std::vector<BYTE> Gsm(DWORD dwRate, WORD)
{
    return MakeGsm610Format(dwRate);
}

const CodecCase g_cases[] = {
    {"ima", "-e ima-adpcm", 8000, 1, MakeImaAdpcmFormat, true, false, 19},
    {"ima stereo", "-e ima-adpcm", 44100, 2, MakeImaAdpcmFormat, true, false, 28},
    {"msadpcm", "-e ms-adpcm", 8000, 1, MakeMsAdpcmFormat, true, false, 24},
    {"msadpcm stereo", "-e ms-adpcm", 44100, 2, MakeMsAdpcmFormat, true, false, 38},
    {"gsm", "-e gsm-full-rate", 8000, 1, Gsm, true, true, 8},
    {"gsm 22050", "-e gsm-full-rate", 22050, 1, Gsm, true, true, 14},
    {"alaw", "-e a-law -b 8", 8000, 1, Alaw, true, true, 35},
    {"alaw stereo", "-e a-law -b 8", 44100, 2, Alaw, true, true, 35},
    {"mulaw", "-e u-law -b 8", 8000, 1, Mulaw, true, true, 35},
    {"mulaw stereo", "-e u-law -b 8", 22050, 2, Mulaw, true, true, 35},
};

class CodecSox : public ::testing::TestWithParam<CodecCase>
{
protected:
    void SetUp() override { REQUIRE_SOX(); }

    // The reference signal as a 16-bit PCM wave file.
    std::vector<int16_t> MakeSource(const CodecCase& c, const std::string& strPath, size_t nFrames)
    {
        std::vector<int16_t> signal = TestSignal(nFrames, c.nChannels, c.dwRate);
        WAVEFORMATEX pcm = Pcm16(c.dwRate, c.nChannels);
        EXPECT_TRUE(WriteWave(strPath, FormatBytes(pcm), ToBytes(signal), static_cast<DWORD>(nFrames)));
        return signal;
    }

    // sox's decoding of a file to 16-bit samples.
    std::vector<int16_t> SoxDecode(const std::string& strIn, const std::string& strOut)
    {
        std::vector<BYTE> format, data;
        EXPECT_TRUE(SoxConvert(strIn, "-e signed -b 16", strOut));
        EXPECT_TRUE(ReadWave(strOut, format, data));
        return FromBytes<int16_t>(data);
    }

    CScratchDir m_dir;
};

TEST_P(CodecSox, DecodesSoxFilesAsSoxDoes)
{
    const CodecCase& c = GetParam();
    const size_t nFrames = c.dwRate / 4 + 333; // ends inside a block
    MakeSource(c, m_dir / "src.wav", nFrames);
    ASSERT_TRUE(SoxConvert(m_dir / "src.wav", c.pszSoxEncoding, m_dir / "enc.wav"));
    std::vector<int16_t> reference = SoxDecode(m_dir / "enc.wav", m_dir / "ref.wav");

    std::vector<BYTE> format, data, output;
    ASSERT_TRUE(ReadWave(m_dir / "enc.wav", format, data));
    WAVEFORMATEX pcm = Pcm16(c.dwRate, c.nChannels);
    const WAVEFORMATEX* pwfx = AsFormat(format);
    DWORD cbChunk = std::max<DWORD>(pwfx->nAvgBytesPerSec / 4 / pwfx->nBlockAlign, 1) * pwfx->nBlockAlign;
    ASSERT_EQ(ConvertAll(pwfx, &pcm, data, cbChunk, output), MMSYSERR_NOERROR);
    std::vector<int16_t> decoded = FromBytes<int16_t>(output);

    // sox trims the padding of the last block by the frame count; we give
    // the whole block, so compare what sox gives.
    ASSERT_GE(decoded.size(), reference.size());
    decoded.resize(reference.size());
    if (c.bDecodeExact)
        EXPECT_EQ(decoded, reference);
    else
        EXPECT_GT(SnrDb(reference, decoded), 60.0);
}

TEST_P(CodecSox, EncodesFilesSoxDecodes)
{
    const CodecCase& c = GetParam();
    const size_t nFrames = c.dwRate / 4 + 333;
    std::vector<int16_t> signal = MakeSource(c, m_dir / "src.wav", nFrames);

    std::vector<BYTE> format = c.pfnFormat(c.dwRate, c.nChannels), encoded, decoded;
    WAVEFORMATEX pcm = Pcm16(c.dwRate, c.nChannels);
    bool bOverran = false;
    ASSERT_EQ(ConvertAll(&pcm, AsFormat(format), ToBytes(signal), pcm.nAvgBytesPerSec / 4, encoded, &bOverran),
              MMSYSERR_NOERROR);
    EXPECT_FALSE(bOverran);
    ASSERT_TRUE(WriteWave(m_dir / "ours.wav", format, encoded, static_cast<DWORD>(nFrames)));
    std::vector<int16_t> soxDecoded = SoxDecode(m_dir / "ours.wav", m_dir / "oursdec.wav");
    ASSERT_GE(soxDecoded.size(), signal.size());
    EXPECT_GT(SnrDb(signal, soxDecoded), c.dMinSnrDb);

    // Our decoder reads our file as sox does.
    ASSERT_EQ(ConvertAll(AsFormat(format), &pcm, encoded, AsFormat(format)->nBlockAlign * 4, decoded),
              MMSYSERR_NOERROR);
    std::vector<int16_t> ourDecoded = FromBytes<int16_t>(decoded);
    ourDecoded.resize(std::min(ourDecoded.size(), soxDecoded.size()));
    soxDecoded.resize(ourDecoded.size());
    if (c.bDecodeExact) {
        EXPECT_EQ(ourDecoded, soxDecoded);
    }

    if (c.bEncodeExact) {
        std::vector<BYTE> soxFormat, soxData;
        ASSERT_TRUE(SoxConvert(m_dir / "src.wav", c.pszSoxEncoding, m_dir / "enc.wav"));
        ASSERT_TRUE(ReadWave(m_dir / "enc.wav", soxFormat, soxData));
        // sox counts the pad byte of an odd data chunk as data.
        ASSERT_GE(soxData.size(), encoded.size());
        EXPECT_LE(soxData.size() - encoded.size(), encoded.size() % 2);
        soxData.resize(encoded.size());
        EXPECT_EQ(encoded, soxData);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, CodecSox, ::testing::ValuesIn(g_cases), [](const auto& info) {
    std::string strName = info.param.pszName;
    for (char& ch : strName)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return strName;
});

} // namespace
