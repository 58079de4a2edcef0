// Files for tests: scratch folders, whole files in and out, a folder's names.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace testsupport {

// A new empty folder under $TMPDIR (or /tmp) whose name starts with pszWhat.
std::string ScratchDir(const char* pszWhat);
// The whole file; empty when it cannot be read.
std::vector<unsigned char> Slurp(const std::string& strPath);
// The file made anew with these bytes; false when it cannot be written.
bool WriteWholeFile(const std::string& strPath, const std::vector<unsigned char>& bytes);
// The names in a folder, without "." and "..".
std::set<std::string> FolderNames(const std::string& strDir);

} // namespace testsupport
