// Path splitting, temporary files and page touching for the wave library.
#pragma once

#include "platform/wintypes.h"

#include <string>

// Directory (no trailing separator), name and extension of a path. Splits at
// the last '/' (or '\' of an old path); the extension is looked for only in
// the last component. Each output needs room for the whole path.
void SplitPath(const char* pszPath, char* pszDir, char* pszName, char* pszExt);

// Creates a new empty file (mode 0600) in the temporary directory whose name
// starts with the first three characters of pszPrefix ("TMP" for NULL), and
// writes its path to pszFileName (MAX_PATH bytes); "" when none was made.
void MakeTempFileName(const char* pszPrefix, char* pszFileName);

// Reads one byte of every whole page in the range, so the pages are resident
// before a real-time reader needs them.
void TouchPages(const void* pAddress, DWORD cbLength);

// The file a save to pszPath really writes: symbolic links followed to the
// file they name (which need not exist yet), so a save replaces that file,
// in its own folder, and leaves the link a link. A path that is no link
// comes back as it is.
std::string ResolveSavePath(const char* pszPath);
