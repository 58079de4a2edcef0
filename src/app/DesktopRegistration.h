// Makes the ".tkw" pattern type known to the user's desktop: the MIME type
// (glob and RIFF magic), a desktop entry that opens patterns with this
// program, and the icons in the hicolor theme, all under $XDG_DATA_HOME.
#pragma once

#include <wx/string.h>

// Where the user's files go: $XDG_DATA_HOME, or ~/.local/share.
wxString GetUserDataFolder();

// Nothing is done when an installed copy (in $XDG_DATA_DIRS) already knows
// the type. A file of the user's that differs from ours and is newer than
// the running program is kept. The desktop's caches are refreshed when a
// file was written and their tools are there. The number of files written.
int RegisterDesktopFiles(const wxString& strProgramPath);

// The desktop entry's Exec line for a program path, quoted as desktop
// entries want.
wxString DesktopExecLine(const wxString& strProgramPath);
