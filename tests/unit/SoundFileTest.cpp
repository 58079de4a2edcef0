// FLAC, Ogg Vorbis, Opus, AIFF/AIFC, CAF and MP3: read through libsndfile
// from memory, written by our own writer, damaged in every way we know of,
// and made into a row's sound.
#include "CodecTestFiles.h"

#include "platform/acm/FileFormats.h"
#include "sound/RowSound.h"
#include "wave/BlockStream.h"
#include "wave/SndFileStream.h"
#include "wave/SndFileWriter.h"
#include "wave/SoundFileWriter.h"
#include "wave/Wave.h"

#include <FLAC/metadata.h>

#include <algorithm>
#include <memory>
#include <sys/stat.h>

namespace {

// The whole sound of an image, read from memory as the tool and the rows
// read a file: frames decoded, the stream's verdict kept.
struct Decoded
{
    bool bOpen = false;
    std::string strError;
    SoundFileInfo info;
    WAVEFORMATEX wfx = {};
    std::vector<int16_t> samples; // 16-bit interleaved
    bool bDamaged = false;
};

Decoded Decode(const std::vector<BYTE>& image, WORD wBits = 16)
{
    Decoded d;
    auto* pBlock = new CMemoryBlock(const_cast<BYTE*>(image.data()), (DWORD)image.size(), FALSE, TRUE);
    CSndFileStream sound(new CBlockStream(pBlock, TRUE), TRUE, wBits);
    d.bOpen = sound.IsOpen() == 1;
    d.strError = sound.GetError();
    if (!d.bOpen)
        return d;
    d.wfx = *sound.GetFormat();
    std::vector<BYTE> bytes(1 << 16);
    DWORD cb;
    std::vector<BYTE> all;
    while ((cb = sound.Read(bytes.data(), (DWORD)bytes.size())) != 0)
        all.insert(all.end(), bytes.begin(), bytes.begin() + cb);
    if (wBits == 16) {
        d.samples.resize(all.size() / 2);
        std::memcpy(d.samples.data(), all.data(), d.samples.size() * 2);
    }
    d.info = sound.GetInfo(); // an MP3's length is known once it is read
    d.bDamaged = sound.IsDamaged();
    if (d.bDamaged)
        d.strError = sound.GetError();
    return d;
}

// soxi's answer for one option, without its line break.
std::string Soxi(const std::string& strOption, const std::string& strPath)
{
    std::string strOut;
    if (FILE* p = popen(("soxi " + strOption + " '" + strPath + "' 2>/dev/null").c_str(), "r")) {
        char sz[256];
        while (fgets(sz, sizeof(sz), p))
            strOut += sz;
        pclose(p);
    }
    while (!strOut.empty() && strOut.back() == '\n')
        strOut.pop_back();
    return strOut;
}

int Peak(const std::vector<int16_t>& samples)
{
    int n = 0;
    for (int16_t s : samples)
        n = std::max(n, std::abs((int)s));
    return n;
}

// Writes samples (16-bit interleaved) as a file of pwfxOut with our writer.
bool WriteWithOurWriter(const std::string& strPath, const std::vector<BYTE>& format,
                        const std::vector<int16_t>& samples, const char* pszTitle = nullptr, double dBpm = 0)
{
    CSoundFileWriter writer;
    const WAVEFORMATEX* pwfx = AsFormat(format);
    if (!writer.Begin(strPath.c_str(), pwfx))
        return false;
    if (pszTitle)
        writer.SetInfo("INAM", pszTitle);
    writer.SetTempo(dBpm);
    WAVEFORMATEX wfxScratch;
    const WAVEFORMATEX* pwfxIn = CSoundFileWriter::GetInputFormat(pwfx, &wfxScratch);
    std::vector<BYTE> bytes;
    for (int16_t s : samples) {
        if (pwfxIn->wBitsPerSample == 24)
            bytes.push_back(0);
        bytes.push_back((BYTE)s);
        bytes.push_back((BYTE)(s >> 8));
    }
    return writer.Write(bytes.data(), (DWORD)bytes.size()) && writer.Commit();
}

struct ReadCase
{
    const char* pszName;
    const char* pszFile;     // made by sox from the test signal, with these options
    const char* pszSoxArgs;
    const char* pszFormat;   // as the preview and the tool name it
    WORD wBits;              // 0: lossy
    size_t nExtraFrames;     // what the encoder may add (MP3 has no gapless length here)
};

const ReadCase g_readCases[] = {
    {"flac16", "a.flac", "-b 16", "FLAC", 16, 0},
    {"flac24", "a.flac", "-b 24", "FLAC", 24, 0},
    {"vorbis", "a.ogg", "-C 5", "Ogg Vorbis", 0, 0},
    {"aiff", "a.aiff", "-b 16", "AIFF", 16, 0},
    {"aifc", "a.aifc", "-b 16", "AIFC", 16, 0},
    {"caf", "a.caf", "-b 16", "CAF", 16, 0},
    {"mp3", "a.mp3", "-C 128", "MP3", 0, 4096},
};

class SoundFileRead : public ::testing::TestWithParam<ReadCase>
{
protected:
    void SetUp() override { REQUIRE_SOX(); }
};

TEST_P(SoundFileRead, OpensWithItsFormatAndLengthAndDecodesTheSound)
{
    const ReadCase& c = GetParam();
    CScratchDir dir;
    const DWORD dwRate = 44100;
    const size_t nFrames = 22050;
    std::vector<int16_t> signal = TestSignal(nFrames, 2, dwRate);
    ASSERT_TRUE(WriteWave(dir / "a.wav", FormatBytes(Pcm16(dwRate, 2)), ToBytes(signal), (DWORD)nFrames));
    ASSERT_TRUE(SoxConvert(dir / "a.wav", c.pszSoxArgs, dir / c.pszFile));
    Decoded d = Decode(ReadBytes(dir / c.pszFile));
    ASSERT_TRUE(d.bOpen) << d.strError;
    EXPECT_EQ(d.info.strFormat, c.pszFormat);
    EXPECT_EQ(d.info.dwRate, dwRate);
    EXPECT_EQ(d.info.wChannels, 2);
    EXPECT_EQ(d.info.wBits, c.wBits);
    EXPECT_FALSE(d.bDamaged) << d.strError;
    size_t nGot = d.samples.size() / 2;
    EXPECT_GE(nGot, nFrames);
    EXPECT_LE(nGot, nFrames + c.nExtraFrames);
    EXPECT_EQ(d.info.nFrames, nGot);
    if (c.wBits == 16) {
        EXPECT_EQ(d.samples, signal) << "lossless: sample for sample";
    } else if (c.wBits == 0) {
        EXPECT_GT(Peak(d.samples), 10000);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundFileRead, ::testing::ValuesIn(g_readCases),
                         [](const ::testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.pszName); });

TEST(SoundFileRead, TwentyFourBitsComeThroughWhole)
{
    REQUIRE_SOX();
    CScratchDir dir;
    ASSERT_TRUE(Sox("-n -r 48000 -b 24 -c 1 '" + dir / "a.flac" + "' synth 0.1 sine 1000 vol 0.5"));
    ASSERT_TRUE(Sox("'" + dir / "a.flac" + "' -t raw -e signed -b 24 '" + dir / "a.raw" + "'"));
    std::vector<BYTE> raw = ReadBytes(dir / "a.raw");
    std::vector<BYTE> image = ReadBytes(dir / "a.flac");
    auto* pBlock = new CMemoryBlock(image.data(), (DWORD)image.size(), FALSE, TRUE);
    CSndFileStream sound(new CBlockStream(pBlock, TRUE), TRUE, 0);
    ASSERT_TRUE(sound.IsOpen());
    EXPECT_EQ(sound.GetFormat()->wBitsPerSample, 24);
    std::vector<BYTE> got(raw.size() + 16);
    got.resize(sound.Read(got.data(), (DWORD)got.size()));
    EXPECT_EQ(got, raw);
}

TEST(SoundFileRead, SeeksByTheBytesOfItsOutput)
{
    REQUIRE_SOX();
    CScratchDir dir;
    std::vector<int16_t> signal = TestSignal(4410, 1, 44100);
    ASSERT_TRUE(WriteWave(dir / "a.wav", FormatBytes(Pcm16(44100, 1)), ToBytes(signal), 4410));
    ASSERT_TRUE(SoxConvert(dir / "a.wav", "", dir / "a.flac"));
    std::vector<BYTE> image = ReadBytes(dir / "a.flac");
    CSndFileStream sound(new CBlockStream(new CMemoryBlock(image.data(), (DWORD)image.size(), FALSE, TRUE), TRUE),
                         TRUE);
    ASSERT_TRUE(sound.IsOpen());
    EXPECT_EQ(sound.GetLength(), 4410u * 2);
    EXPECT_EQ(sound.Seek(2000, STREAM_SEEK_SET), 2000u);
    int16_t s = 0;
    ASSERT_EQ(sound.Read(&s, 2), 2u);
    EXPECT_EQ(s, signal[1000]);
    EXPECT_EQ(sound.Seek(0, STREAM_SEEK_END), 4410u * 2);
    EXPECT_TRUE(sound.IsEOF());
    EXPECT_EQ(sound.Read(&s, 2), 0u);

    // Pieces that end inside a frame lose nothing: 24-bit stereo in 1 to 7 bytes.
    ASSERT_TRUE(Sox("-n -r 44100 -b 24 -c 2 '" + dir / "b.flac" + "' synth 0.05 sine 500 sine 700"));
    std::vector<BYTE> image24 = ReadBytes(dir / "b.flac");
    auto whole = [&](DWORD cbPiece) {
        CSndFileStream s24(new CBlockStream(new CMemoryBlock(image24.data(), (DWORD)image24.size(), FALSE, TRUE), TRUE),
                           TRUE, 24);
        std::vector<BYTE> out;
        BYTE ab[64];
        DWORD cb;
        while ((cb = s24.Read(ab, cbPiece)) != 0) {
            out.insert(out.end(), ab, ab + cb);
            EXPECT_EQ(s24.Seek(0, STREAM_SEEK_CUR), out.size());
        }
        EXPECT_TRUE(s24.IsEOF());
        return out;
    };
    std::vector<BYTE> once = whole(64);
    EXPECT_EQ(once.size(), 2205u * 6);
    for (DWORD cbPiece = 1; cbPiece <= 7; cbPiece++)
        EXPECT_EQ(whole(cbPiece), once) << cbPiece;
}

TEST(SoundFileSniff, OnlyTheListedKindsReachTheDecoder)
{
    struct Case
    {
        std::string head;
        int nKind;
    };
    const Case cases[] = {
        {"fLaC\0\0\0\x22", SOUNDFILE_FLAC},
        {"OggS\0\2", SOUNDFILE_OGG},
        {std::string("FORM\0\0\0\x10" "AIFF", 12), SOUNDFILE_AIFF},
        {std::string("FORM\0\0\0\x10" "AIFC", 12), SOUNDFILE_AIFF},
        {std::string("FORM\0\0\0\x10" "8SVX", 12), SOUNDFILE_NONE},
        {"caff\0\1", SOUNDFILE_CAF},
        {"ID3\3\0", SOUNDFILE_MP3},
        {"\xFF\xFB\x90\x64", SOUNDFILE_MP3},
        {"\xFF\xFF\xFF\xFF", SOUNDFILE_NONE},  // reserved rate and bit rate: no MPEG frame
        {std::string("RIFF\0\0\0\0WAVE", 12), SOUNDFILE_NONE},
        {".snd\0\0\0\x18", SOUNDFILE_NONE},   // AU: libsndfile reads it, we do not offer it
        {"fLa", SOUNDFILE_NONE},
        {"", SOUNDFILE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(SniffSoundFile(c.head.data(), (DWORD)c.head.size()), c.nKind);
    }
    EXPECT_EQ(SniffSoundFile(nullptr, 4), SOUNDFILE_NONE);
}

// Damaged files of each kind, made from good ones: each opens to a reason
// or reads to its end with one, never a crash.
TEST(SoundFileDamage, EveryDamagedKindSaysWhy)
{
    REQUIRE_SOX();
    CScratchDir dir;
    ASSERT_TRUE(Sox("-n -r 44100 -c 2 -b 16 '" + dir / "a.wav" + "' synth 0.5 sine 440"));
    for (const char* pszName : {"a.flac", "a.ogg", "a.aiff", "a.caf", "a.mp3"})
        ASSERT_TRUE(SoxConvert(dir / "a.wav", "", dir / pszName)) << pszName;
    std::vector<int16_t> signal = TestSignal(22050, 2, 48000);
    ASSERT_TRUE(WriteWithOurWriter(dir / "a.opus", MakeFileFormat(WAVE_FORMAT_OPUS, 48000, 2, 0), signal));
    auto cut = [&](const char* pszName, size_t cb) {
        std::vector<BYTE> b = ReadBytes(dir / pszName);
        b.resize(std::min(cb, b.size()));
        return b;
    };
    auto poke = [&](const char* pszName, size_t at, std::vector<BYTE> bytes) {
        std::vector<BYTE> b = ReadBytes(dir / pszName);
        std::copy(bytes.begin(), bytes.end(), b.begin() + at);
        return b;
    };
    auto text = [](const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); };
    std::vector<BYTE> junkMp3 = text(std::string("ID3\3\0\0\0\0\0\x10", 10));
    for (int i = 0; i < 1000; i++)
        junkMp3.push_back((BYTE)(i * 7));
    struct Case
    {
        const char* pszWhat;
        std::vector<BYTE> image;
        const char* pszSays; // in the reason
    };
    const Case cases[] = {
        {"a FLAC cut in its sound", cut("a.flac", 4000), "ends early"},
        {"a FLAC cut in its header", cut("a.flac", 30), "FLAC"},
        {"a fake FLAC", text("fLaCthis is not a flac file at all"), "damaged FLAC"},
        {"a FLAC with no rate", poke("a.flac", 18, {0, 0, 0, 0}), "damaged FLAC"},
        {"an Ogg cut short", cut("a.ogg", 3000), "Ogg"},
        {"an Ogg with a broken page", poke("a.ogg", 60, std::vector<BYTE>(80, 0xFF)), "Ogg"},
        {"an Opus cut short", cut("a.opus", 400), "Ogg"},
        {"an AIFF with impossible sizes", poke("a.aiff", 4, {0xFF, 0xFF, 0xFF, 0xFF, 'A', 'I', 'F', 'F', 'C', 'O',
                                                               'M', 'M', 0x7F, 0xFF, 0xFF, 0xFF}),
         "AIFF"},
        {"an AIFF cut in its header", cut("a.aiff", 20), "AIFF"},
        {"a CAF cut in its header", cut("a.caf", 100), "CAF"},
        {"an MP3 of noise", junkMp3, "MP3"},
        {"an empty Ogg page", text("OggS"), "Ogg"},
        {"a wave file", ReadBytes(dir / "a.wav"), "not a sound file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        Decoded d = Decode(c.image);
        bool bRefused = !d.bOpen || d.bDamaged;
        EXPECT_TRUE(bRefused) << "read " << d.samples.size() << " samples";
        EXPECT_NE(d.strError.find(c.pszSays), std::string::npos) << d.strError;
    }
}

// Our writer against sox and libsndfile: FLAC bit for bit at 16 and 24 bits,
// Vorbis at every quality, Opus at 48 kHz; each with its title and our name.
TEST(SoundFileWrite, FlacOggAndOpusReadBackWithTheirTags)
{
    REQUIRE_SOX();
    CScratchDir dir;
    std::vector<int16_t> signal = TestSignal(11025, 2, 44100);
    ASSERT_TRUE(
        WriteWithOurWriter(dir / "a.flac", MakeFileFormat(WAVE_FORMAT_FLAC, 44100, 2, 16), signal, "Groove", 120));
    Decoded flac = Decode(ReadBytes(dir / "a.flac"));
    ASSERT_TRUE(flac.bOpen) << flac.strError;
    EXPECT_EQ(flac.samples, signal);
    EXPECT_EQ(flac.info.strTitle, "Groove");
    EXPECT_EQ(flac.info.strSoftware.compare(0, 8, "TAKTwerk"), 0) << flac.info.strSoftware;
    FLAC__StreamMetadata* pTags = nullptr;
    ASSERT_TRUE(FLAC__metadata_get_tags((dir / "a.flac").c_str(), &pTags));
    EXPECT_GE(FLAC__metadata_object_vorbiscomment_find_entry_from(pTags, 0, "BPM"), 0);
    FLAC__metadata_object_delete(pTags);
    EXPECT_EQ(Soxi("-s", dir / "a.flac"), "11025");

    ASSERT_TRUE(WriteWithOurWriter(dir / "b.flac", MakeFileFormat(WAVE_FORMAT_FLAC, 44100, 2, 24), signal));
    Decoded flac24 = Decode(ReadBytes(dir / "b.flac"));
    EXPECT_EQ(flac24.info.wBits, 24);
    EXPECT_EQ(flac24.samples, signal);

    std::vector<size_t> sizes;
    for (WORD q : {0, 5, 10}) {
        SCOPED_TRACE(q);
        std::string strPath = dir / "a.ogg";
        ASSERT_TRUE(WriteWithOurWriter(strPath, MakeFileFormat(WAVE_FORMAT_OGG_VORBIS, 44100, 2, q), signal, "Groove"));
        Decoded ogg = Decode(ReadBytes(strPath));
        ASSERT_TRUE(ogg.bOpen) << ogg.strError;
        EXPECT_EQ(ogg.info.strFormat, "Ogg Vorbis");
        EXPECT_EQ(ogg.samples.size(), signal.size());
        EXPECT_GT(SnrDb(signal, ogg.samples), 12.0);
        EXPECT_EQ(ogg.info.strTitle, "Groove");
        EXPECT_EQ(Soxi("-s", strPath), "11025");
        sizes.push_back(ReadBytes(strPath).size());
    }
    EXPECT_LT(sizes[0], sizes[1]);
    EXPECT_LT(sizes[1], sizes[2]);

    std::vector<int16_t> signal48 = TestSignal(24000, 1, 48000);
    ASSERT_TRUE(WriteWithOurWriter(dir / "a.opus", MakeFileFormat(WAVE_FORMAT_OPUS, 22050, 1, 0), signal48, "Groove"));
    Decoded opus = Decode(ReadBytes(dir / "a.opus"));
    ASSERT_TRUE(opus.bOpen) << opus.strError;
    EXPECT_EQ(opus.info.strFormat, "Opus");
    EXPECT_EQ(opus.info.dwRate, 48000u);
    EXPECT_EQ(opus.samples.size(), signal48.size());
    EXPECT_GT(Peak(opus.samples), 8000);
    EXPECT_EQ(opus.info.strTitle, "Groove");
}

TEST(SoundFileWrite, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    CScratchDir dir;
    std::string strTarget = dir / "song.flac";
    ASSERT_TRUE(WriteBytes(strTarget, {'o', 'l', 'd'}));
    std::vector<int16_t> signal = TestSignal(1000, 2, 44100);
    std::vector<BYTE> format = MakeFileFormat(WAVE_FORMAT_FLAC, 44100, 2, 16);
    {
        CSndFileWriter writer;
        ASSERT_TRUE(writer.Begin(strTarget.c_str(), AsFormat(format)));
        ASSERT_TRUE(writer.Write(signal.data(), (DWORD)signal.size() * 2));
        // Abandoned half-way (the writer goes out of scope).
    }
    EXPECT_EQ(ReadBytes(strTarget), std::vector<BYTE>({'o', 'l', 'd'}));
    CSndFileWriter writer;
    EXPECT_FALSE(writer.Begin((dir / "no-such-folder/x.flac").c_str(), AsFormat(format)));
    EXPECT_NE(std::string(writer.GetError()).find("No such file"), std::string::npos) << writer.GetError();
    ASSERT_EQ(chmod(strTarget.c_str(), 0640), 0);
    ASSERT_TRUE(WriteWithOurWriter(strTarget, format, signal, "t", 100));
    struct stat st;
    ASSERT_EQ(stat(strTarget.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its mode";
    EXPECT_EQ(std::system(("test $(ls -A '" + dir / "" + "' | wc -l) -eq 1").c_str()), 0) << "no temporary is left";
}

TEST(SoundFileWrite, TheNameAndTheChosenFormatAgree)
{
    WAVEFORMATEX wfxRender = Pcm16(22050, 2);
    std::vector<BYTE> flac24 = MakeFileFormat(WAVE_FORMAT_FLAC, 48000, 2, 24);
    struct Case
    {
        const char* pszPath;
        const WAVEFORMATEX* pwfxChosen;
        WORD wTag; // 0: refused
        DWORD dwRate;
    };
    const Case cases[] = {
        {"/x/song.wav", nullptr, WAVE_FORMAT_PCM, 22050},
        {"/x/song", nullptr, WAVE_FORMAT_PCM, 22050},
        {"/x/song.FLAC", nullptr, WAVE_FORMAT_FLAC, 22050},
        {"/x/song.ogg", nullptr, WAVE_FORMAT_OGG_VORBIS, 22050},
        {"/x/song.opus", nullptr, WAVE_FORMAT_OPUS, 48000},
        {"/x/song.flac", AsFormat(flac24), WAVE_FORMAT_FLAC, 48000},
        {"/x/song.mp4", AsFormat(flac24), WAVE_FORMAT_FLAC, 48000},
        {"/x/song.wav", AsFormat(flac24), 0, 0},
        {"/x/song.ogg", &wfxRender, 0, 0},
        {"/x.flac/song", nullptr, WAVE_FORMAT_PCM, 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszPath);
        std::string strError;
        std::vector<BYTE> got = PickOutputFormat(c.pszPath, c.pwfxChosen, &wfxRender, strError);
        if (!c.wTag) {
            EXPECT_TRUE(got.empty());
            EXPECT_NE(strError.find("Change the name or the format"), std::string::npos) << strError;
            continue;
        }
        ASSERT_FALSE(got.empty()) << strError;
        EXPECT_EQ(AsFormat(got)->wFormatTag, c.wTag);
        EXPECT_EQ(AsFormat(got)->nSamplesPerSec, c.dwRate);
    }
    EXPECT_STREQ(ContainerExtension(AsFormat(flac24)), ".flac");
    EXPECT_STREQ(ContainerExtension(nullptr), ".wav");
}

// A user's 48 kHz 24-bit FLAC hat goes into a row: two seconds at most, a
// wave at its own rate and depth in the pattern, named by its title.
TEST(SoundFileRow, AFortyEightKilohertzFlacHatBecomesARowSound)
{
    REQUIRE_SOX();
    CScratchDir dir;
    ASSERT_TRUE(Sox("-n -r 48000 -b 24 -c 1 '" + dir / "hat.flac" +
                    "' synth 0.3 whitenoise highpass 6000 fade 0 0.3 0.25 vol 0.8"));
    RowSound sound;
    std::string strError;
    ASSERT_EQ(MakeRowSound((dir / "hat.flac").c_str(), sound, strError), ROWSOUND_OK) << strError;
    CWave wave(1, nullptr);
    ASSERT_TRUE(wave.LoadFromMemory(sound.image.data(), (DWORD)sound.image.size()));
    EXPECT_EQ(wave.m_pFormat->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, 48000u);
    EXPECT_EQ(wave.m_pFormat->wBitsPerSample, 24);
    EXPECT_EQ(wave.m_pFormat->nChannels, 1);
    DWORD nFrames = wave.m_cbData / 3;
    EXPECT_EQ(nFrames, 0.3 * 48000);
    std::vector<int16_t> samples(nFrames);
    for (DWORD i = 0; i < nFrames; i++)
        samples[i] = (int16_t)(wave.m_pData[3 * i + 1] | wave.m_pData[3 * i + 2] << 8);
    EXPECT_GT(Peak(samples), 3000) << "not silent";
    EXPECT_EQ(sound.strName, "hat");

    // Too long for a row, by the same rule as a wave file; a damaged one says why.
    ASSERT_TRUE(Sox("-n -r 48000 -c 1 '" + dir / "long.ogg" + "' synth 2.1 sine 200"));
    EXPECT_EQ(MakeRowSound((dir / "long.ogg").c_str(), sound, strError), ROWSOUND_TOO_LONG);
    ASSERT_TRUE(Sox("-n -r 48000 -c 1 '" + dir / "two.flac" + "' synth 2.0 sine 200"));
    EXPECT_EQ(MakeRowSound((dir / "two.flac").c_str(), sound, strError), ROWSOUND_OK) << strError;
    std::vector<BYTE> cut = ReadBytes(dir / "hat.flac");
    cut.resize(cut.size() / 2);
    ASSERT_TRUE(WriteBytes(dir / "cut.flac", cut));
    EXPECT_EQ(MakeRowSound((dir / "cut.flac").c_str(), sound, strError), ROWSOUND_FAILED);
    EXPECT_NE(strError.find("ends early"), std::string::npos) << strError;
    ASSERT_TRUE(WriteBytes(dir / "fake.flac", {'f', 'L', 'a', 'C', 1, 2, 3}));
    EXPECT_EQ(MakeRowSound((dir / "fake.flac").c_str(), sound, strError), ROWSOUND_FAILED);
    EXPECT_NE(strError.find("damaged FLAC"), std::string::npos) << strError;
}

} // namespace
