// Files for tests: scratch folders, whole files in and out, a folder's names.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace testsupport {

// A new empty folder under $TMPDIR (or /tmp) whose name starts with pszWhat.
std::string ScratchDir(const char* pszWhat);
// A scratch folder that goes, with all it holds, when the object does.
class CScratchDir
{
public:
    explicit CScratchDir(const char* pszWhat = "scratch");
    ~CScratchDir();
    const std::string& GetPath() const { return m_strPath; }
    std::string operator/(const std::string& strName) const { return m_strPath + "/" + strName; }

private:
    CScratchDir(const CScratchDir&) = delete;
    CScratchDir& operator=(const CScratchDir&) = delete;
    std::string m_strPath;
};

// The whole file; empty when it cannot be read.
std::vector<unsigned char> Slurp(const std::string& strPath);
std::string SlurpText(const std::string& strPath);
// The file made anew with these bytes; false when it cannot be written.
bool WriteWholeFile(const std::string& strPath, const std::vector<unsigned char>& bytes);
// The names in a folder, without "." and "..".
std::set<std::string> FolderNames(const std::string& strDir);

} // namespace testsupport
