#include "platform/kernel/Kernel.h"

#include "platform/kernel/ProcessInfo.h"

#include <cerrno>
#include <cstdio>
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

namespace {

// Says each distinct complaint once: the folder is looked up at every named
// mapping and at start-up's clean-up.
void WarnOnce(const std::string& strText)
{
    static std::string s_strLast;
    if (strText == s_strLast)
        return;
    s_strLast = strText;
    std::fprintf(stderr, "TAKTwerk: %s\n", strText.c_str());
}

// A folder only this user can put anything into. bFollow: the folder may be
// reached through a link (the session's runtime folder may be).
bool IsPrivateFolder(const std::string& dir, bool bFollow)
{
    struct stat st;
    if ((bFollow ? stat(dir.c_str(), &st) : lstat(dir.c_str(), &st)) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool MakePrivateFolder(const std::string& dir)
{
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return IsPrivateFolder(dir, false);
}

} // namespace

std::string GetSharedFolder()
{
    const char* psz = std::getenv("XDG_RUNTIME_DIR");
    if (psz && *psz) {
        std::string base = psz;
        if (base[0] == '/' && IsPrivateFolder(base, true)) {
            std::string dir = base + "/TAKTwerk";
            if (MakePrivateFolder(dir))
                return dir;
            WarnOnce(dir + " is not a private folder of this user; it is not used.");
        } else {
            WarnOnce("XDG_RUNTIME_DIR (" + base + ") is not a private folder of this user; it is not used.");
        }
    }
    std::string dir = "/tmp/taktwerk-" + std::to_string((unsigned long)geteuid());
    if (MakePrivateFolder(dir))
        return dir;
    WarnOnce(dir + " is not a private folder of this user; another running copy cannot be found.");
    return "";
}

std::string SharedBlockPath(const char* pszMapName)
{
    std::string dir = GetSharedFolder();
    if (dir.empty())
        return "";
    std::string name;
    for (const char* p = pszMapName; p && *p; p++)
        name += (*p == '/') ? '_' : *p;
    // A leading dot would make it one of the folder's half-made files.
    if (!name.empty() && name[0] == '.')
        name[0] = '_';
    return dir + "/" + name;
}

BOOL GetLiveProcessStart(DWORD dwPid, ULONGLONG* pullStart)
{
    if (dwPid == 0 || dwPid > 0x7FFFFFFFu)
        return FALSE;
    struct stat st;
    std::string dir = "/proc/" + std::to_string((unsigned long)dwPid);
    if (stat(dir.c_str(), &st) != 0 || st.st_uid != geteuid())
        return FALSE;
    unsigned long long ullStart = 0;
    if (!GetProcessStartTime((pid_t)dwPid, ullStart) || !IsProcessRunning((pid_t)dwPid, ullStart))
        return FALSE;
    *pullStart = ullStart;
    return TRUE;
}
