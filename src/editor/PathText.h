// File names are bytes; wx strings hold text. A path is kept in a wxString
// with every byte that is not UTF-8 mapped to a private character, so a
// Latin-1 name given on the command line comes back to the same bytes when
// the file is opened or saved.
#pragma once

#include <string>
#include <wx/string.h>

wxString PathFromBytes(const std::string& strBytes);
std::string PathBytes(const wxString& strPath);
// The path's last part as a person reads it: a byte that is not UTF-8 is
// shown as a \ooo escape, never dropped.
wxString PathDisplayName(const wxString& strPath);
