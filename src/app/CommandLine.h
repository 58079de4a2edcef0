// The command line as the system gave it. wx turns each argument into text
// through the locale and drops one that does not convert (a Latin-1 file
// name under a UTF-8 locale), so file names are taken from the bytes here.
#pragma once

#include <wx/string.h>

// Called from main before wx sees the arguments.
void KeepCommandLine(int argc, char** argv);
// The first argument that is no option, as an absolute path (see
// editor/PathText.h); "" when there is none.
wxString GetPatternArgument();
