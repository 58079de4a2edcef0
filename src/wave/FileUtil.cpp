#include "wave/FileUtil.h"

#include "platform/kernel/Kernel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* LastSeparator(const char* pBegin, const char* pEnd)
{
    for (const char* p = pEnd; p > pBegin; p--) {
        if (p[-1] == '/' || p[-1] == '\\')
            return p - 1;
    }
    return nullptr;
}

void CopyRange(char* pszOut, const char* pBegin, const char* pEnd)
{
    size_t n = (size_t)(pEnd - pBegin);
    std::memcpy(pszOut, pBegin, n);
    pszOut[n] = 0;
}

} // namespace

void SplitPath(const char* pszPath, char* pszDir, char* pszName, char* pszExt)
{
    pszDir[0] = pszName[0] = pszExt[0] = 0;
    if (!pszPath || !*pszPath)
        return;
    const char* pBegin = pszPath;
    const char* pEnd = pszPath + std::strlen(pszPath);
    const char* pSep = LastSeparator(pBegin, pEnd);
    const char* pLast = pSep ? pSep + 1 : pBegin;
    const char* pDot = std::strrchr(pLast, '.');
    if (pDot) {
        CopyRange(pszExt, pDot + 1, pEnd);
        pEnd = pDot;
    }
    if (pEnd == pBegin)
        return;
    if (pSep) {
        CopyRange(pszName, pSep + 1, pEnd);
        CopyRange(pszDir, pBegin, pSep);
    } else {
        CopyRange(pszName, pBegin, pEnd);
    }
}

void MakeTempFileName(const char* pszPrefix, char* pszFileName)
{
    std::string prefix = pszPrefix ? std::string(pszPrefix).substr(0, 3) : "TMP";
    pszFileName[0] = 0;
    std::string path = CreateTempFile(prefix.c_str(), nullptr);
    // The caller's buffer holds MAX_PATH: a name from a long $TMPDIR that
    // does not fit is made again in /tmp.
    if (path.size() >= MAX_PATH) {
        unlink(path.c_str());
        char buf[32];
        std::snprintf(buf, sizeof(buf), "/tmp/%sXXXXXX", prefix.c_str());
        int fd = mkstemp(buf);
        if (fd < 0)
            return;
        close(fd);
        path = buf;
    }
    std::memcpy(pszFileName, path.c_str(), path.size() + 1);
}

void TouchPages(const void* pAddress, DWORD cbLength)
{
    const uintptr_t p = GetSystemPageSize();
    const uintptr_t addr = (uintptr_t)pAddress;
    const uintptr_t start = (addr + p - 1) / p * p;
    const uintptr_t end = addr + cbLength;
    if (end <= start)
        return;
    const uintptr_t w = (end - start) / p * p;
    const uintptr_t n = w / p;
    if (w > cbLength || n <= 16)
        return;
    volatile const BYTE* pPages = (volatile const BYTE*)start;
    for (uintptr_t k = 0; k + 17 <= n; k++) {
        (void)pPages[k * p];
        (void)pPages[(k + 16) * p];
    }
}

std::string ResolveSavePath(const char* pszPath)
{
    std::string strPath = pszPath ? pszPath : "";
    // As many links as the system itself follows before it gives up.
    for (int nLinks = 0; nLinks < 40; nLinks++) {
        struct stat st;
        if (lstat(strPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return strPath;
        std::vector<char> target((size_t)(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = readlink(strPath.c_str(), target.data(), target.size() - 1);
        if (n <= 0)
            return strPath;
        std::string strTarget(target.data(), (size_t)n);
        size_t nSlash = strPath.rfind('/');
        if (strTarget[0] != '/' && nSlash != std::string::npos)
            strTarget = strPath.substr(0, nSlash + 1) + strTarget;
        strPath = strTarget;
    }
    return strPath;
}
