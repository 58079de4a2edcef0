// A folder for files of this user's only, where the path to it may lie in a
// place others can write (a shared $XDG_STATE_HOME). The folder is used
// through a descriptor, so it cannot be swapped for another once checked.
#pragma once

#include <string>

// Opens the folder at strPath, making it (and missing parents) with mode
// 0700 when it is not there. Returns its descriptor, or -1 with the reason
// in strWhy ("belongs to another user", ...) when it is a link, no folder,
// another user's, or writable by group or others.
int OpenPrivateFolder(const std::string& strPath, std::string& strWhy);
