// The one length limit of a row's sound, around its edge, through every
// door a sound comes in by: Insert Wave File (and drop, which inserts), a
// take's image as Record Into Row builds it, the pattern reader, the open's
// load into the engine, and the render that Export and `taktwerk-wave
// render` share. A sound one of them accepts is accepted by all.
#include "CodecTestFiles.h"
#include "TestFiles.h"
#include "RiffBytes.h"
#include "model/PatternFile.h"
#include "model/PatternRender.h"
#include "sound/BuiltInSamples.h"
#include "sound/DirectSoundEngine.h"
#include "sound/RowSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <unistd.h>

using namespace wavetest;

namespace {

const DWORD kTwoSeconds = 2 * ROWSOUND_RATE;

Bytes Tone(DWORD nFrames, DWORD dwRate, WORD wChannels)
{
    Bytes b;
    for (DWORD i = 0; i < nFrames; i++)
        for (WORD c = 0; c < wChannels; c++)
            AppendLE(b, (DWORD)(int)(9000 * std::sin(2 * M_PI * 441 * i / dwRate)), 2);
    return b;
}

Bytes Image(DWORD nFrames, DWORD dwRate, WORD wChannels)
{
    return Riff("WAVE", Cat({FmtPcm(wChannels, dwRate, 16), Chunk("data", Tone(nFrames, dwRate, wChannels))}));
}

DWORD FramesOf(const Bytes& rowImage)
{
    DWORD cbData = 0;
    std::memcpy(&cbData, &rowImage[40], 4);
    WORD wAlign = 0;
    std::memcpy(&wAlign, &rowImage[32], 2);
    return cbData / wAlign;
}

// Row 7 holds the sound; what the reader, the open's load and the render
// say about it: "" when the row keeps it.
struct Verdicts
{
    std::string strReader, strLoad, strRender;
};

Verdicts Judge(const Bytes& image)
{
    Verdicts v;
    PatternData d;
    d.nGrid[6][0] = 1;
    d.rows[6].strName = "Take";
    d.rows[6].strResource.clear();
    d.rows[6].waveImage = image;
    Bytes file = BuildPatternImage(d);
    PatternData loaded;
    std::string strError;
    EXPECT_TRUE(ParsePatternImage(file.data(), file.size(), loaded, strError)) << strError;
    for (const std::string& s : loaded.rowNotes)
        v.strReader += s;

    // The open's load: the engine takes the image, then the row rule.
    CDirectSoundEngine engine;
    EXPECT_EQ(engine.LoadSampleData(0, FALSE, nullptr, image.data(), (DWORD)image.size(), 4, 0), LOAD_OK);
    v.strLoad = RowSoundFault(engine, 0, 0);

    // The render of the pattern as it was saved, before the reader's say.
    std::vector<short> frames;
    std::vector<std::string> notes;
    EXPECT_TRUE(RenderPatternPass(d, BUILTIN_SAMPLE_RATE, frames, strError, &notes)) << strError;
    for (const std::string& s : notes)
        v.strRender += s;
    return v;
}

TEST(RowLengthLimit, TwoSecondsFitEverywhereAndOneFrameMoreNowhere)
{
    struct Case
    {
        DWORD nFrames;
        DWORD dwRate;
        bool bFits;
    } cases[] = {
        {1, ROWSOUND_RATE, true},
        {kTwoSeconds - 1, ROWSOUND_RATE, true},
        {kTwoSeconds, ROWSOUND_RATE, true}, // a full take
        {kTwoSeconds + 1, ROWSOUND_RATE, false},
        {15 * ROWSOUND_RATE, ROWSOUND_RATE, false},
        {96000, 48000, true}, // two seconds at another rate, kept at that rate
        {96001, 48000, false},
        {384000, 192000, true}, // resampled to 96 kHz on insert
        {384001, 192000, false},
    };
    CScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nFrames) + " frames at " + std::to_string(c.dwRate) + " Hz");
        EXPECT_EQ(RowSoundFits(c.nFrames, c.dwRate) != FALSE, c.bFits);
        Bytes file = Image(c.nFrames, c.dwRate, 2);

        // Insert Wave File and drop.
        std::string strPath = dir / "sound.wav";
        std::ofstream(strPath, std::ios::binary).write((const char*)file.data(), (std::streamsize)file.size());
        RowSound sound;
        std::string strError;
        int nInsert = MakeRowSound(strPath.c_str(), sound, strError);
        EXPECT_EQ(nInsert, c.bFits ? ROWSOUND_OK : ROWSOUND_TOO_LONG) << strError;
        if (nInsert == ROWSOUND_OK)
            EXPECT_LE(FramesOf(sound.image), RowSoundMaxFrames(std::min<DWORD>(c.dwRate, ROWSOUND_MAX_RATE)))
                << "a resampled sound is cut to the limit";

        // What a row then holds in a saved pattern: the inserted image, or
        // for a sound insert refused, the same sound put there by hand.
        const Bytes& rowImage = nInsert == ROWSOUND_OK ? sound.image : file;
        Verdicts v = Judge(rowImage);
        std::string strTooLong = "Row 7 (\"Take\"): Wave file must be less than 2 seconds.";
        EXPECT_EQ(v.strReader, c.bFits ? "" : strTooLong);
        EXPECT_EQ(v.strLoad, c.bFits ? "" : "Wave file must be less than 2 seconds.");
        EXPECT_EQ(v.strRender, c.bFits ? "" : strTooLong);
    }
}

// Record Into Row keeps at most the limit of 22,050 Hz 16-bit stereo: that
// take, saved in a pattern, opens again with its sound.
TEST(RowLengthLimit, AFullTakeSavedInAPatternOpensWithItsSound)
{
    EXPECT_EQ(RowSoundMaxFrames(ROWSOUND_RATE) * 4, 2u * 88200);
    Bytes take = Image(RowSoundMaxFrames(ROWSOUND_RATE), ROWSOUND_RATE, 2);
    PatternData d;
    d.rows[3].strName = "Recording";
    d.rows[3].strResource.clear();
    d.rows[3].waveImage = take;
    CScratchDir dir;
    std::string strPattern = dir / "take.tkw", strError;
    ASSERT_TRUE(SavePatternFile(strPattern.c_str(), d, strError)) << strError;
    PatternData loaded;
    ASSERT_TRUE(LoadPatternFile(strPattern.c_str(), loaded, strError)) << strError;
    EXPECT_TRUE(loaded.rowNotes.empty());
    EXPECT_EQ(loaded.rows[3].waveImage, take);
    CDirectSoundEngine engine;
    ASSERT_EQ(engine.LoadSampleData(0, FALSE, nullptr, take.data(), (DWORD)take.size(), 4, 0), LOAD_OK);
    EXPECT_EQ(engine.GetFrameCount(0), kTwoSeconds);
    EXPECT_EQ(RowSoundFault(engine, 0, 0), "");
}

// A long file is refused from its header: a gigabyte (a hole on disk)
// dropped on a row is not read.
TEST(RowLengthLimit, ALongFileIsRefusedWithoutBeingRead)
{
    CScratchDir dir;
    std::string strPath = dir / "long.wav";
    Bytes head = Riff("WAVE", FmtPcm(2, 44100, 16));
    head.insert(head.end(), {'d', 'a', 't', 'a'});
    AppendLE(head, 1u << 30, 4);
    DWORD cbRiff = (DWORD)head.size() - 8 + (1u << 30);
    std::memcpy(&head[4], &cbRiff, 4);
    std::ofstream(strPath, std::ios::binary).write((const char*)head.data(), (std::streamsize)head.size());
    ASSERT_EQ(truncate(strPath.c_str(), (off_t)head.size() + (1 << 30)), 0);
    auto bytesRead = [] {
        std::ifstream io("/proc/self/io");
        std::string strKey;
        unsigned long long n = 0;
        while (io >> strKey >> n)
            if (strKey == "rchar:")
                return n;
        return 0ull;
    };
    unsigned long long nBefore = bytesRead();
    RowSound sound;
    std::string strError;
    EXPECT_EQ(MakeRowSound(strPath.c_str(), sound, strError), ROWSOUND_TOO_LONG);
    EXPECT_LT(bytesRead() - nBefore, 64u * 1024);
}

// The wave tool's render falls a row over the limit back as the program
// does, and says so in the program's words; the file is still written.
TEST(RowLengthLimit, TheToolsRenderNotesTheRowsThatFallBack)
{
    PatternData d;
    d.nGrid[1][0] = 1;
    d.rows[1].strName = "Long";
    d.rows[1].strResource.clear();
    d.rows[1].waveImage = Image(15 * ROWSOUND_RATE, ROWSOUND_RATE, 1);
    d.rows[2].strName = "Full";
    d.rows[2].strResource.clear();
    d.rows[2].waveImage = Image(kTwoSeconds, ROWSOUND_RATE, 2);
    CScratchDir dir;
    std::string strPattern = dir / "long.tkw", strOut = dir / "out.wav", strErr = dir / "err.txt", strError;
    ASSERT_TRUE(SavePatternFile(strPattern.c_str(), d, strError)) << strError;
    std::string strCommand = std::string(TAKTWERK_BINARY_DIR "/src/cli/taktwerk-wave render '") + strPattern + "' '" +
                             strOut + "' 2>'" + strErr + "'";
    EXPECT_EQ(system(strCommand.c_str()), 0);
    std::string strSaid = testsupport::SlurpText(strErr);
    EXPECT_NE(strSaid.find("not every row could take its sound"), std::string::npos) << strSaid;
    EXPECT_NE(strSaid.find("Row 2 (\"Long\"): Wave file must be less than 2 seconds."), std::string::npos) << strSaid;
    EXPECT_EQ(strSaid.find("Row 3"), std::string::npos) << strSaid;
    std::ifstream wav(strOut, std::ios::binary | std::ios::ate);
    EXPECT_GT((long)wav.tellg(), 44L);
}

} // namespace
