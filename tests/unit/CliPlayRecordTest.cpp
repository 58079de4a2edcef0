// taktwerk-wave play and record as a user runs them, with SDL's disk driver
// as the sound card: what is played lands in a file, what is recorded comes
// from one.
#include "TestFiles.h"
#include "WaveIoTestSupport.h"
#include "wave/Wave.h"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <sys/wait.h>

using namespace waveiotest;

namespace {

const std::string kTool = TAKTWERK_BINARY_DIR "/src/cli/taktwerk-wave";
const std::string kFixtures = TAKTWERK_FIXTURES "/wave/";

class CliPlayRecord : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_strDir = testsupport::ScratchDir("cliwave");
        m_strIn = m_strDir + "/capture.raw";
        m_strOut = m_strDir + "/device-out.raw";
    }
    void TearDown() override { system(("rm -rf '" + m_strDir + "'").c_str()); }

    std::string Env() const
    {
        return "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + m_strOut + "' SDL_DISKAUDIOFILEIN='" + m_strIn + "' ";
    }

    // Exit code and stderr of one run.
    int Run(const std::string& strArgs, std::string* pstrErr = nullptr)
    {
        std::string strErr = m_strDir + "/stderr";
        int nStatus = system((Env() + kTool + " " + strArgs + " 2>'" + strErr + "' </dev/null").c_str());
        if (pstrErr) {
            std::vector<unsigned char> err = ReadFile(strErr);
            pstrErr->assign(err.begin(), err.end());
        }
        return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    }

    // Starts the tool, lets it work nMilliseconds, then presses Ctrl+C.
    int RunInterrupted(const std::vector<std::string>& args, int nMilliseconds)
    {
        pid_t pid = fork();
        if (pid == 0) {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", m_strOut.c_str(), 1);
            setenv("SDL_DISKAUDIOFILEIN", m_strIn.c_str(), 1);
            freopen("/dev/null", "w", stderr);
            std::vector<char*> argv{(char*)kTool.c_str()};
            for (const std::string& a : args)
                argv.push_back((char*)a.c_str());
            argv.push_back(nullptr);
            execv(kTool.c_str(), argv.data());
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds));
        kill(pid, SIGINT);
        int nStatus = 0;
        waitpid(pid, &nStatus, 0);
        return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    }

    std::vector<std::string> DirEntries() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(m_strDir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.'))
                    names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_strDir, m_strIn, m_strOut;
};

std::vector<unsigned char> Capture(size_t cb)
{
    std::vector<unsigned char> bytes(cb);
    for (size_t i = 0; i < cb; i++)
        bytes[i] = (unsigned char)(i * 31 + i / 500);
    return bytes;
}

// The format and sample bytes of a wave file, as the program reads it.
bool LoadWave(const std::string& strPath, std::vector<unsigned char>& image, CWave& wave)
{
    image = ReadFile(strPath);
    return !image.empty() && wave.LoadFromMemory(image.data(), (DWORD)image.size());
}

TEST_F(CliPlayRecord, RecordWritesWhatTheDeviceCapturedAsAWaveFile)
{
    std::vector<unsigned char> captured = Capture(64000);
    WriteFile(m_strIn, captured);
    const struct
    {
        const char* pszArgs;
        WORD wBits, wChannels;
        DWORD dwRate, cbData;
    } cases[] = {
        {"--seconds 0.5 --rate 8000 --bits 16 --channels 2", 16, 2, 8000, 16000},
        {"--seconds 1 --rate 11025 --bits 8", 8, 1, 11025, 11025},
    };
    for (const auto& c : cases) {
        std::string strWav = m_strDir + "/take.wav";
        ASSERT_EQ(Run("record '" + strWav + "' " + c.pszArgs), 0) << c.pszArgs;
        std::vector<unsigned char> image;
        CWave wave(1, nullptr);
        ASSERT_TRUE(LoadWave(strWav, image, wave)) << c.pszArgs;
        EXPECT_EQ(wave.m_pFormat->wBitsPerSample, c.wBits);
        EXPECT_EQ(wave.m_pFormat->nChannels, c.wChannels);
        EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, c.dwRate);
        ASSERT_EQ(wave.m_cbData, c.cbData) << c.pszArgs;
        EXPECT_TRUE(std::equal(wave.m_pData, wave.m_pData + wave.m_cbData, captured.begin())) << c.pszArgs;
    }
    EXPECT_EQ(DirEntries(), (std::vector<std::string>{"capture.raw", "stderr", "take.wav"}));
}

TEST_F(CliPlayRecord, AnInterruptedRecordingKeepsWhatItHadAsAProperFile)
{
    std::vector<unsigned char> captured = Capture(400000);
    WriteFile(m_strIn, captured);
    std::string strWav = m_strDir + "/long.wav";
    EXPECT_EQ(RunInterrupted({"record", strWav, "--seconds", "30", "--rate", "8000"}, 700), 0);
    std::vector<unsigned char> image;
    CWave wave(1, nullptr);
    ASSERT_TRUE(LoadWave(strWav, image, wave));
    EXPECT_GT(wave.m_cbData, 0u);
    EXPECT_LT(wave.m_cbData, 16000u * 2) << "far less than the 30 s asked for";
    EXPECT_TRUE(std::equal(wave.m_pData, wave.m_pData + wave.m_cbData, captured.begin()));
    // The header's sizes agree with the file: nothing half-written.
    EXPECT_EQ(image.size(), (size_t)(8 + (image[4] | image[5] << 8 | image[6] << 16 | (size_t)image[7] << 24)));
    EXPECT_EQ(DirEntries(), (std::vector<std::string>{"capture.raw", "long.wav"})) << "no temporary file left";
}

TEST_F(CliPlayRecord, RecordRefusesWhatItCannotDoAndKeepsAnExistingFile)
{
    std::string strWav = m_strDir + "/keep.wav";
    WriteFile(strWav, {'o', 'l', 'd'});
    const struct
    {
        const char* pszArgs;
        int nExit;
        const char* pszMessage;
    } cases[] = {
        {"", 2, "Usage: taktwerk-wave record"},
        {"--seconds 0", 2, "cannot use \"0\" for --seconds"},
        {"--seconds 1 --bits 24", 2, "cannot use \"24\" for --bits"},
        {"--seconds 1 --channels 3", 2, "for --channels"},
        {"--seconds 1 --volume 3", 2, "unknown option --volume"},
        {"--seconds", 2, "--seconds needs a value"},
        // No capture file: the disk driver has no input device to open.
        {"--seconds 1", 1, "cannot record: the recording device could not be opened"},
    };
    for (const auto& c : cases) {
        std::string strErr;
        EXPECT_EQ(Run("record '" + strWav + "' " + c.pszArgs, &strErr), c.nExit) << c.pszArgs;
        EXPECT_NE(strErr.find(c.pszMessage), std::string::npos) << c.pszArgs << ": " << strErr;
        EXPECT_EQ(ReadFile(strWav), (std::vector<unsigned char>{'o', 'l', 'd'})) << c.pszArgs;
    }
    std::string strErr;
    EXPECT_EQ(Run("record '" + m_strDir + "/no/such/dir.wav' --seconds 1", &strErr), 1);
    EXPECT_EQ(strErr.rfind("taktwerk-wave: ", 0), 0u) << strErr;
}

TEST_F(CliPlayRecord, PlaySendsTheFileToTheDevice)
{
    // A PCM file plays as it is; an ADPCM one is decoded on the way.
    ASSERT_EQ(Run("play '" + kFixtures + "pcm16-stereo.wav'"), 0);
    std::vector<unsigned char> image;
    CWave wave(1, nullptr);
    ASSERT_TRUE(LoadWave(kFixtures + "pcm16-stereo.wav", image, wave));
    std::vector<unsigned char> out = ReadFile(m_strOut);
    EXPECT_NE(std::search(out.begin(), out.end(), wave.m_pData, wave.m_pData + wave.m_cbData), out.end());

    ASSERT_EQ(Run("play '" + kFixtures + "ima-mono.wav'"), 0);
    out = ReadFile(m_strOut);
    EXPECT_GT(std::count_if(out.begin(), out.end(), [](unsigned char b) { return b != 0; }), 1000);
}

TEST_F(CliPlayRecord, ALoopPlaysUntilCtrlC)
{
    EXPECT_EQ(RunInterrupted({"play", kFixtures + "pcm8-mono.wav", "--loop"}, 800), 0);
    std::vector<unsigned char> image;
    CWave wave(1, nullptr);
    ASSERT_TRUE(LoadWave(kFixtures + "pcm8-mono.wav", image, wave));
    std::vector<unsigned char> out = ReadFile(m_strOut);
    auto first = std::search(out.begin(), out.end(), wave.m_pData, wave.m_pData + wave.m_cbData);
    ASSERT_NE(first, out.end());
    EXPECT_NE(std::search(first + 1, out.end(), wave.m_pData, wave.m_pData + wave.m_cbData), out.end())
        << "played more than once";
}

TEST_F(CliPlayRecord, PlayRefusesWhatItCannotRead)
{
    const struct
    {
        std::string strArgs;
        int nExit;
        const char* pszMessage;
    } cases[] = {
        {"", 2, "Usage: taktwerk-wave play"},
        {"'" + m_strDir + "/missing.wav'", 1, "taktwerk-wave: "},
        {"'" + kFixtures + "damaged-msadpcm-step.wav' --fast", 2, "unknown option --fast"},
        {"'" + kFixtures + "pcm24-mono.wav'", 0, ""}, // converted to 16 bits
    };
    for (const auto& c : cases) {
        std::string strErr;
        EXPECT_EQ(Run("play " + c.strArgs, &strErr), c.nExit) << c.strArgs;
        EXPECT_NE(strErr.find(c.pszMessage), std::string::npos) << c.strArgs << ": " << strErr;
    }
}

} // namespace
