// taktwerk-wave's command lines as a user types them: each line with the
// exit code and the words it must answer with.
#include "ShellRun.h"
#include "TestFiles.h"
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const std::string kTool = TAKTWERK_BINARY_DIR "/src/cli/taktwerk-wave";
const std::string kFixtures = TAKTWERK_FIXTURES "/wave/";

std::string Scratch()
{
    static std::string s_str = testsupport::ScratchDir("clioptions");
    return s_str;
}

using testsupport::RunResult;

// IN and OUT in the arguments stand for a fixture and a scratch output.
RunResult RunLine(std::string strArgs)
{
    for (auto [pszFrom, strTo] : {std::pair<const char*, std::string>{"IN", kFixtures + "pcm16-stereo.wav"},
                                  {"OUT", Scratch() + "/out.wav"}}) {
        for (size_t n = strArgs.find(pszFrom); n != std::string::npos; n = strArgs.find(pszFrom, n + strTo.size()))
            strArgs.replace(n, strlen(pszFrom), strTo);
    }
    return testsupport::RunShell(kTool + " " + strArgs);
}

TEST(CliOptions, CommandLinesAndTheirAnswers)
{
    struct Case
    {
        const char* pszArgs;
        int nExit;
        const char* pszErr; // a part of stderr; "" when it must be empty
        const char* pszOut = "";
    };
    const Case cases[] = {
        {"--version", 0, "", "taktwerk-wave 0."},
        {"--help", 0, "", "--rate=8000"},
        // Both spellings of a value, tags in any case.
        {"convert IN OUT --rate=8000 --tag=IMA-ADPCM", 0, ""},
        {"convert IN OUT --rate 8000 --tag Alaw --bits=8", 0, ""},
        {"convert --channels=1 IN OUT", 0, ""},
        {"convert IN OUT --tag=pcm --tag=float", 0, ""},
        // Every refusal names what would do, with a range where there is one.
        {"convert IN OUT --rate 500", 2, "cannot use \"500\" for --rate: give a whole number from 1000 to 192000"},
        {"convert IN OUT --rate=fast", 2, "cannot use \"fast\" for --rate: give a whole number from 1000 to 192000"},
        {"convert IN OUT --rate=-8000", 2, "from 1000 to 192000"},
        {"convert IN OUT --rate=", 2, "cannot use \"\" for --rate"},
        {"convert IN OUT --channels 3", 2, "cannot use \"3\" for --channels: give 1 or 2"},
        {"convert IN OUT --bits 12", 2, "cannot use \"12\" for --bits: give 8, 16, 24 or 32"},
        {"convert IN OUT --tag ogg", 2,
         "cannot use \"ogg\" for --tag: give pcm, float, ima-adpcm, ms-adpcm, alaw, mulaw or gsm"},
        // A bit depth the codec cannot write is refused, never ignored.
        {"convert IN OUT --tag ima-adpcm --bits 16", 2, "give 4 (ima-adpcm writes 4-bit samples only)"},
        {"convert IN OUT --tag mulaw --bits=16", 2, "give 8 (mulaw writes 8-bit samples only)"},
        {"convert IN OUT --tag float --bits 16", 2, "give 32 (float writes 32-bit samples only)"},
        {"convert IN OUT --tag gsm --bits 16", 2, "gsm has no bit depth to choose; leave --bits out"},
        {"convert IN OUT --tag gsm --channels 2", 1, "GSM 6.10 is mono only"},
        {"convert IN OUT --rate", 2, "--rate needs a value"},
        {"convert IN OUT --volume=3", 2, "unknown option --volume"},
        {"convert IN OUT OUT", 2, "one output only"},
        {"convert IN", 2, "Usage: taktwerk-wave convert IN OUT"},
        // render shares convert's format options and their checks.
        {"render IN OUT --loops=0", 2, "cannot use \"0\" for --loops: give a whole number from 1 to 10000"},
        {"render IN OUT --tag=IMA-ADPCM --bits 16", 2, "give 4 (ima-adpcm writes 4-bit samples only)"},
        {"render IN OUT --rate=fast", 2, "from 1000 to 192000"},
        // play and record take the same parser; these are refused before any device opens.
        {"record OUT --seconds=0", 2, "cannot use \"0\" for --seconds: give a number of seconds above 0"},
        {"record OUT --seconds=1 --bits=24", 2, "cannot use \"24\" for --bits: give 8 or 16"},
        {"record OUT --seconds 1 --rate=500", 2, "cannot use \"500\" for --rate: give a whole number from 1000 to 192000"},
        {"record OUT --seconds 1 --channels=3", 2, "cannot use \"3\" for --channels: give 1 or 2"},
        {"record OUT OUT --seconds 1", 2, "one output only"},
        {"play IN --loop=yes", 2, "--loop takes no value"},
        {"play IN IN", 2, "one file only"},
        {"frobnicate", 2, "unknown command \"frobnicate\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszArgs);
        unlink((Scratch() + "/out.wav").c_str());
        RunResult r = RunLine(c.pszArgs);
        EXPECT_EQ(r.nExit, c.nExit) << r.strErr;
        if (*c.pszErr) {
            EXPECT_NE(r.strErr.find(c.pszErr), std::string::npos) << r.strErr;
        } else {
            EXPECT_EQ(r.strErr, "");
        }
        EXPECT_NE(r.strOut.find(c.pszOut), std::string::npos) << r.strOut;
        // A refused command writes nothing; a piped convert prints nothing.
        if (c.nExit != 0) {
            EXPECT_NE(access((Scratch() + "/out.wav").c_str(), F_OK), 0);
        } else if (strncmp(c.pszArgs, "convert", 7) == 0) {
            EXPECT_EQ(r.strOut, "");
        }
    }
}

TEST(CliOptions, MessagesShareOneVoice)
{
    // "taktwerk-wave: " and then a lower-case word, unless it is a name.
    for (const char* pszArgs : {"info /nonexistent.wav", "convert IN OUT --rate 1", "convert IN OUT --tag gsm --channels 2",
                                "convert /nonexistent.wav OUT"}) {
        SCOPED_TRACE(pszArgs);
        RunResult r = RunLine(pszArgs);
        ASSERT_EQ(r.strErr.rfind("taktwerk-wave: ", 0), 0u) << r.strErr;
        std::string strWord = r.strErr.substr(15, r.strErr.find_first_of(" :", 15) - 15);
        bool bName = strWord.size() > 1 && isupper((unsigned char)strWord[1]);
        EXPECT_TRUE(bName || islower((unsigned char)strWord[0])) << r.strErr;
    }
}

TEST(CliOptions, ConvertSaysWhatItWroteOnATerminal)
{
    // script(1) gives the tool a terminal for its output.
    std::string strLog = Scratch() + "/tty.txt", strOut = Scratch() + "/tty.wav";
    std::string strCommand = "script -qec \"" + kTool + " convert '" + kFixtures + "pcm16-stereo.wav' '" + strOut +
                             "' --tag=ima-adpcm --rate=22050\" " + strLog + " </dev/null >/dev/null 2>&1";
    ASSERT_EQ(system(strCommand.c_str()), 0);
    std::string strShown = testsupport::SlurpText(strLog);
    EXPECT_NE(strShown.find("wrote " + strOut + ": IMA ADPCM 22050 Hz 4-bit stereo"), std::string::npos) << strShown;
}

} // namespace
