#include "app/CommandLine.h"
#include "app/DrumEditorApp.h"
#include "app/StartupTimeline.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Under a file-size limit a save must fail with EFBIG and say so, not kill
// the program and the edits with SIGXFSZ.
static const bool s_bFileSizeLimitFails = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;

wxIMPLEMENT_APP_NO_MAIN(CDrumEditorApp);

namespace {

const char* const kUsage =
    "Usage: taktwerk [PATTERN.tkw]\n"
    "A drum machine: a grid of twenty drum rows by 8, 16 or 32 steps, played in a loop.\n"
    "PATTERN.tkw is opened at start-up; without it the program starts with an empty\n"
    "pattern of four bars. A copy already running opens it instead.\n"
    "\n"
    "  --help     print this and exit\n"
    "  --version  print the version and exit\n";

// Answered before any window or sound device exists, so they work without
// a display and never reach the running copy.
bool AnswerInfoOption(int argc, char** argv, int* pnStatus)
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            *pnStatus = 0;
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("taktwerk %s\n", TAKTWERK_VERSION);
            *pnStatus = 0;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    StartupMark("main");
    int nStatus = 0;
    if (AnswerInfoOption(argc, argv, &nStatus))
        return nStatus;
    // The program draws no GL, yet GTK's GL probe would map a software
    // renderer of some 47 MiB. A user who sets GDK_GL keeps the choice.
    setenv("GDK_GL", "disable", 0);
    KeepCommandLine(argc, argv);
    return wxEntry(argc, argv);
}
