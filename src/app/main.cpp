#include "app/DrumEditorApp.h"

#include <csignal>

// Under a file-size limit a save must fail with EFBIG and say so, not kill
// the program and the edits with SIGXFSZ.
static const bool s_bFileSizeLimitFails = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;

wxIMPLEMENT_APP(CDrumEditorApp);
