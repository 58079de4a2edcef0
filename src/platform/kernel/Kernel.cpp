#include "platform/kernel/Kernel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

HGLOBAL GlobalAlloc(UINT uFlags, size_t cbBytes)
{
    if (cbBytes == 0)
        cbBytes = 1;
    return (uFlags & GMEM_ZEROINIT) ? std::calloc(1, cbBytes) : std::malloc(cbBytes);
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    std::free(hMem);
    return nullptr;
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    return hMem;
}

BOOL GlobalUnlock(HGLOBAL)
{
    return TRUE;
}

DWORD GetSystemPageSize()
{
    long n = sysconf(_SC_PAGESIZE);
    return n > 0 ? (DWORD)n : 4096;
}

void Sleep(DWORD dwMilliseconds)
{
    timespec ts;
    ts.tv_sec = dwMilliseconds / 1000;
    ts.tv_nsec = (long)(dwMilliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0) {
    }
}

std::string GetTempDirectory()
{
    const char* psz = std::getenv("TMPDIR");
    struct stat st;
    if (psz && *psz && stat(psz, &st) == 0 && S_ISDIR(st.st_mode) && access(psz, W_OK | X_OK) == 0) {
        std::string dir = psz;
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        return dir;
    }
    return "/tmp";
}

namespace {

std::string TryTempFile(const std::string& dir, const std::string& prefix, int* pnErrno)
{
    std::string pattern = dir + "/" + prefix + "XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    int fd = mkstemp(buf.data());
    if (fd < 0) {
        *pnErrno = errno;
        return "";
    }
    close(fd);
    return buf.data();
}

} // namespace

std::string CreateTempFile(const char* pszPrefix, std::string* pstrError)
{
    std::string prefix = pszPrefix ? pszPrefix : "";
    std::string dir = GetTempDirectory();
    int nErrno = 0;
    std::string path = TryTempFile(dir, prefix, &nErrno);
    if (path.empty() && dir != "/tmp") {
        std::string strFirst = dir + ": " + std::strerror(nErrno);
        path = TryTempFile("/tmp", prefix, &nErrno);
        if (path.empty() && pstrError)
            *pstrError = strFirst + "; /tmp: " + std::strerror(nErrno);
    } else if (path.empty() && pstrError) {
        *pstrError = dir + ": " + std::strerror(nErrno);
    }
    return path;
}

std::string SharedMemoryName(const char* pszMapName)
{
    std::string name = "/taktwerk-" + std::to_string((unsigned long)getuid()) + "-";
    for (const char* p = pszMapName; p && *p; p++)
        name += (*p == '/') ? '_' : *p;
    return name;
}
