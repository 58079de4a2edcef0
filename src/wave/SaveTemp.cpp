#include "wave/SaveTemp.h"

#include "platform/kernel/ProcessInfo.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the whole name within the 255 bytes a folder entry may have.
const size_t kMaxNamePart = 180;
const char kRandomChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsDigits(const std::string& s)
{
    if (s.empty() || s.size() > 20)
        return false;
    for (char ch : s)
        if (ch < '0' || ch > '9')
            return false;
    return true;
}

// "PID-START-XXXXXX" after the prefix: the writer's pid and start time.
bool ParseWriter(const std::string& strRest, pid_t& pid, unsigned long long& ullStart)
{
    size_t nDash1 = strRest.find('-');
    size_t nDash2 = nDash1 == std::string::npos ? nDash1 : strRest.find('-', nDash1 + 1);
    if (nDash2 == std::string::npos || strRest.size() != nDash2 + 7)
        return false;
    std::string strPid = strRest.substr(0, nDash1), strStart = strRest.substr(nDash1 + 1, nDash2 - nDash1 - 1);
    if (!IsDigits(strPid) || !IsDigits(strStart))
        return false;
    for (size_t i = nDash2 + 1; i < strRest.size(); i++)
        if (!std::isalnum((unsigned char)strRest[i]))
            return false;
    pid = (pid_t)std::strtol(strPid.c_str(), nullptr, 10);
    ullStart = std::strtoull(strStart.c_str(), nullptr, 10);
    return pid > 0;
}

} // namespace

std::string SaveTempPrefix(const std::string& strTargetName)
{
    return "." + strTargetName.substr(0, kMaxNamePart) + ".taktwerk-";
}

int CreateSaveTemp(int nDirFd, const std::string& strTargetName, std::string& strTempName)
{
    unsigned long long ullStart = 0;
    GetProcessStartTime(getpid(), ullStart);
    std::string strBase =
        SaveTempPrefix(strTargetName) + std::to_string(getpid()) + "-" + std::to_string(ullStart) + "-";
    for (int nTry = 0; nTry < 100; nTry++) {
        unsigned char ab[6];
        if (getrandom(ab, sizeof(ab), 0) != (ssize_t)sizeof(ab))
            for (unsigned char& b : ab)
                b = (unsigned char)std::rand();
        std::string strName = strBase;
        for (unsigned char b : ab)
            strName += kRandomChars[b % (sizeof(kRandomChars) - 1)];
        int fd = openat(nDirFd, strName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            strTempName = strName;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

int RemoveStaleSaveTemps(int nDirFd, const std::string& strTargetName)
{
    int fd = openat(nDirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR* pDir = fdopendir(fd);
    if (!pDir) {
        close(fd);
        return 0;
    }
    std::string strPrefix = SaveTempPrefix(strTargetName);
    int nRemoved = 0;
    while (dirent* pEntry = readdir(pDir)) {
        std::string strName = pEntry->d_name;
        pid_t pid = 0;
        unsigned long long ullStart = 0;
        if (strName.compare(0, strPrefix.size(), strPrefix) != 0 ||
            !ParseWriter(strName.substr(strPrefix.size()), pid, ullStart))
            continue;
        struct stat st;
        if (fstatat(nDirFd, strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        if (IsProcessRunning(pid, ullStart))
            continue;
        if (unlinkat(nDirFd, strName.c_str(), 0) == 0)
            nRemoved++;
    }
    closedir(pDir);
    return nRemoved;
}
