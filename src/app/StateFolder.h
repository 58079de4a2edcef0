// The user's state folder for the program: $XDG_STATE_HOME/TAKTwerk, or
// ~/.local/state/TAKTwerk. It holds the recovery file and the files a second
// start hands to the running copy.
#pragma once

#include <wx/string.h>

wxString GetStateFolder();
// Makes the folder (mode 0700) if it is not there; FALSE when it cannot.
bool MakeStateFolder();
