// The user's state folder for the program: $XDG_STATE_HOME/TAKTwerk, or
// ~/.local/state/TAKTwerk. It holds the recovery file and the files a second
// start hands to the running copy. It is made with mode 0700; a folder there
// that is a link, another user's or writable by others is not used (one
// line on stderr says so), and the program then keeps no recovery file.
#pragma once

#include <wx/string.h>

wxString GetStateFolder();
// A descriptor of the checked folder (made when missing), for the caller to
// close; -1 when it cannot be made or is not the user's own.
int OpenStateFolder();
// Makes the folder if it is not there; FALSE when it cannot be made or is
// not the user's own.
bool MakeStateFolder();
