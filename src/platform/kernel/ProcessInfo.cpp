#include "platform/kernel/ProcessInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// The fields of /proc/PID/stat after the command name, which may itself hold
// spaces and parentheses: state is the first, start time the twentieth.
bool ReadStat(pid_t pid, char& chState, unsigned long long& ullStart)
{
    std::string strPath = "/proc/" + std::to_string(pid) + "/stat";
    int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char ab[1024];
    ssize_t n = read(fd, ab, sizeof(ab) - 1);
    close(fd);
    if (n <= 0)
        return false;
    ab[n] = 0;
    const char* p = strrchr(ab, ')');
    if (!p || p[1] != ' ')
        return false;
    p += 2;
    chState = *p;
    for (int nField = 0; nField < 19; nField++) {
        p = strchr(p, ' ');
        if (!p)
            return false;
        p++;
    }
    char* pEnd = nullptr;
    ullStart = strtoull(p, &pEnd, 10);
    return pEnd != p;
}

} // namespace

bool GetProcessStartTime(pid_t pid, unsigned long long& ullStart)
{
    char chState;
    return pid > 0 && ReadStat(pid, chState, ullStart);
}

bool IsProcessRunning(pid_t pid, unsigned long long ullStart)
{
    char chState = 0;
    unsigned long long ullNow = 0;
    if (pid <= 0 || !ReadStat(pid, chState, ullNow))
        return false;
    return chState != 'Z' && chState != 'X' && ullNow == ullStart;
}
