#include "TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <ftw.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace testsupport {

std::string ScratchDir(const char* pszWhat)
{
    const char* pszTmp = getenv("TMPDIR");
    std::string strTemplate = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/" + pszWhat + "-XXXXXX";
    std::vector<char> buf(strTemplate.begin(), strTemplate.end());
    buf.push_back(0);
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

CScratchDir::CScratchDir(const char* pszWhat) : m_strPath(ScratchDir(pszWhat)) {}

CScratchDir::~CScratchDir()
{
    if (m_strPath.empty())
        return;
    nftw(m_strPath.c_str(), [](const char* pszPath, const struct stat*, int, FTW*) { return remove(pszPath); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

std::string SlurpText(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<unsigned char> Slurp(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WriteWholeFile(const std::string& strPath, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    return (bool)out;
}

std::set<std::string> FolderNames(const std::string& strDir)
{
    std::set<std::string> names;
    DIR* pDir = opendir(strDir.c_str());
    while (dirent* p = pDir ? readdir(pDir) : nullptr)
        if (std::string(p->d_name) != "." && std::string(p->d_name) != "..")
            names.insert(p->d_name);
    if (pDir)
        closedir(pDir);
    return names;
}

} // namespace testsupport
