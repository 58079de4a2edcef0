#include "app/StartupTimeline.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

void StartupMark(const char* pszStep)
{
    static const bool s_bOn = std::getenv("TAKTWERK_TIMELINE") != nullptr;
    if (!s_bOn)
        return;
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::fprintf(stderr, "timeline %.3f %s\n", ts.tv_sec * 1e3 + ts.tv_nsec / 1e6, pszStep);
}
