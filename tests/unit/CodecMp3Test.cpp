// MPEG layer 3 decoding against sox's own decoder (a different library),
// on files sox encodes.
#include "CodecTestFiles.h"

namespace {

bool SoxHasMp3()
{
    return std::system("sox -h 2>/dev/null | grep -q 'FILE FORMATS:.* mp3'") == 0;
}

// The record a wave file gives an MP3 stream: 12 extra bytes (id, flags,
// block size, frames per block, codec delay).
std::vector<BYTE> Mp3Format(DWORD dwRate, WORD nChannels, DWORD dwKbps)
{
    std::vector<BYTE> record(18 + 12, 0);
    WAVEFORMATEX wfx = {WAVE_FORMAT_MPEGLAYER3, nChannels, dwRate, dwKbps * 125, 1, 0, 12};
    std::memcpy(record.data(), &wfx, 18);
    WORD wBlock = static_cast<WORD>(144 * dwKbps * 1000 / dwRate);
    BYTE extra[12] = {1, 0, 2, 0, 0, 0, static_cast<BYTE>(wBlock), static_cast<BYTE>(wBlock >> 8), 1, 0, 0x71, 0x05};
    std::memcpy(record.data() + 18, extra, 12);
    return record;
}

// The SNR of b against a at the offset (within a few frames) that lines
// them up best: decoders differ in how much start-up delay they keep.
double AlignedSnrDb(const std::vector<int16_t>& a, const std::vector<int16_t>& b, WORD nChannels)
{
    double dBest = -1000;
    for (int nOffset = -3000; nOffset <= 3000; nOffset++) {
        double dSignal = 0, dNoise = 0;
        size_t nCount = 0;
        for (size_t i = 0; i < a.size(); i += 7 * nChannels) {
            long j = static_cast<long>(i) + static_cast<long>(nOffset) * nChannels;
            if (j < 0 || j >= static_cast<long>(b.size()))
                continue;
            double d = a[i] - b[j];
            dSignal += static_cast<double>(a[i]) * a[i];
            dNoise += d * d;
            nCount++;
        }
        if (nCount > a.size() / (14 * nChannels) && dSignal > 0)
            dBest = std::max(dBest, 10 * std::log10(dSignal / std::max(dNoise, 1.0)));
    }
    return dBest;
}

class CodecMp3 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_SOX();
        if (!SoxHasMp3())
            GTEST_SKIP() << "sox cannot write MP3 (libsox-fmt-mp3)";
    }
    CScratchDir m_dir;
};

TEST_F(CodecMp3, DecodesLikeAnotherDecoder)
{
    const struct
    {
        DWORD dwRate;
        WORD nChannels;
        DWORD dwKbps;
    } cases[] = {{44100, 2, 128}, {22050, 1, 32}, {48000, 1, 64}};
    for (const auto& c : cases) {
        std::vector<int16_t> signal = TestSignal(c.dwRate / 2, c.nChannels, c.dwRate);
        WAVEFORMATEX pcm = Pcm16(c.dwRate, c.nChannels);
        ASSERT_TRUE(WriteWave(m_dir / "src.wav", FormatBytes(pcm), ToBytes(signal), 0));
        ASSERT_TRUE(SoxConvert(m_dir / "src.wav", "-C " + std::to_string(c.dwKbps), m_dir / "enc.mp3"));
        ASSERT_TRUE(SoxConvert(m_dir / "enc.mp3", "-b 16 -e signed", m_dir / "ref.wav"));
        std::vector<BYTE> mp3 = ReadBytes(m_dir / "enc.mp3"), format, refData, output;
        ASSERT_TRUE(ReadWave(m_dir / "ref.wav", format, refData));
        std::vector<BYTE> record = Mp3Format(c.dwRate, c.nChannels, c.dwKbps);
        bool bOverran = false;
        ASSERT_EQ(ConvertAll(AsFormat(record), &pcm, mp3, AsFormat(record)->nAvgBytesPerSec / 4, output, &bOverran),
                  MMSYSERR_NOERROR);
        EXPECT_FALSE(bOverran);
        std::vector<int16_t> ours = FromBytes<int16_t>(output), reference = FromBytes<int16_t>(refData);
        // All of the sound is there, with at most the encoder's lead-in and
        // the last frame's fill around it.
        EXPECT_GE(ours.size() + 2 * 1152 * c.nChannels, signal.size()) << c.dwRate;
        EXPECT_LE(ours.size(), signal.size() + 3 * 1152 * c.nChannels) << c.dwRate;
        EXPECT_GT(AlignedSnrDb(reference, ours, c.nChannels), 40.0) << c.dwRate;
    }
}

// Damaged input: garbage, or a stream cut in the middle of a frame, gives
// what can be decoded and no failure.
TEST_F(CodecMp3, DamagedStreamsGiveWhatTheyCan)
{
    std::vector<int16_t> signal = TestSignal(22050, 1, 22050);
    WAVEFORMATEX pcm = Pcm16(22050, 1);
    ASSERT_TRUE(WriteWave(m_dir / "src.wav", FormatBytes(pcm), ToBytes(signal), 0));
    ASSERT_TRUE(SoxConvert(m_dir / "src.wav", "-C 64", m_dir / "enc.mp3"));
    std::vector<BYTE> mp3 = ReadBytes(m_dir / "enc.mp3"), record = Mp3Format(22050, 1, 64), output;
    std::vector<BYTE> garbage(5000);
    for (size_t i = 0; i < garbage.size(); i++)
        garbage[i] = static_cast<BYTE>((i * 7919) >> 3);
    ASSERT_EQ(ConvertAll(AsFormat(record), &pcm, garbage, 2000, output), MMSYSERR_NOERROR);
    EXPECT_LT(output.size(), 2u * 1152 * 4);

    std::vector<BYTE> cut(mp3.begin(), mp3.begin() + mp3.size() / 2 + 37);
    ASSERT_EQ(ConvertAll(AsFormat(record), &pcm, cut, 2000, output), MMSYSERR_NOERROR);
    EXPECT_GT(output.size(), 2u * 22050 / 3);
    EXPECT_LT(output.size(), 2u * 22050 * 2 / 3);
}

bool HaveFfmpegMp3()
{
    return std::system("ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libmp3lame") == 0;
}

// A file whose encoder noted its delay and padding (a LAME info frame, as
// ffmpeg writes) decodes to exactly its own length, and a hit at its start
// stays at the start: what a drum sample needs.
TEST_F(CodecMp3, EncoderDelayIsRemovedWhenTheFileStatesIt)
{
    if (!HaveFfmpegMp3())
        GTEST_SKIP() << "ffmpeg with libmp3lame is not installed";
    std::vector<int16_t> hit(44100, 0);
    for (size_t i = 0; i < 4410; i++)
        hit[i] = static_cast<int16_t>(20000 * std::exp(-i / 800.0) * std::sin(2 * M_PI * 180 * i / 44100.0));
    WAVEFORMATEX pcm = Pcm16(44100, 1);
    ASSERT_TRUE(WriteWave(m_dir / "hit.wav", FormatBytes(pcm), ToBytes(hit), 0));
    std::string strCmd = "ffmpeg -hide_banner -loglevel error -nostdin -y -i '";
    strCmd.append(m_dir / "hit.wav").append("' -c:a libmp3lame -b:a 128k '").append(m_dir / "hit.mp3").append("'");
    ASSERT_EQ(std::system(strCmd.c_str()), 0);
    std::vector<BYTE> mp3 = ReadBytes(m_dir / "hit.mp3"), record = Mp3Format(44100, 1, 128), output;
    ASSERT_EQ(ConvertAll(AsFormat(record), &pcm, mp3, 4000, output), MMSYSERR_NOERROR);
    std::vector<int16_t> decoded = FromBytes<int16_t>(output);
    EXPECT_EQ(decoded.size(), hit.size());
    size_t nPeakOriginal = 0, nPeakDecoded = 0;
    for (size_t i = 0; i < 4410 && i < decoded.size(); i++) {
        if (std::abs(hit[i]) > std::abs(hit[nPeakOriginal]))
            nPeakOriginal = i;
        if (std::abs(decoded[i]) > std::abs(decoded[nPeakDecoded]))
            nPeakDecoded = i;
    }
    EXPECT_NEAR(static_cast<double>(nPeakDecoded), static_cast<double>(nPeakOriginal), 2.0);
}

TEST(CodecMp3Format, OnlyDecodingToPcmOfTheSameShapeOpens)
{
    std::vector<BYTE> record = Mp3Format(44100, 2, 128);
    WAVEFORMATEX pcm = Pcm16(44100, 2), mono = Pcm16(44100, 1);
    HACMSTREAM has = nullptr;
    EXPECT_EQ(acmStreamOpen(&has, nullptr, &pcm, AsFormat(record), nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
    EXPECT_EQ(acmStreamOpen(&has, nullptr, AsFormat(record), &mono, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
    reinterpret_cast<WAVEFORMATEX*>(record.data())->nChannels = 0;
    EXPECT_EQ(acmStreamOpen(&has, nullptr, AsFormat(record), &pcm, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
}

} // namespace
