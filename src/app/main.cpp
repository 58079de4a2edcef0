#include "app/CommandLine.h"
#include "app/DrumEditorApp.h"

#include <csignal>
#include <cstdlib>

// Under a file-size limit a save must fail with EFBIG and say so, not kill
// the program and the edits with SIGXFSZ.
static const bool s_bFileSizeLimitFails = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;

wxIMPLEMENT_APP_NO_MAIN(CDrumEditorApp);

int main(int argc, char** argv)
{
    // The program draws no GL, yet GTK's GL probe would map a software
    // renderer of some 47 MiB. A user who sets GDK_GL keeps the choice.
    setenv("GDK_GL", "disable", 0);
    KeepCommandLine(argc, argv);
    return wxEntry(argc, argv);
}
