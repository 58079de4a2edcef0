#include "platform/dsound/SdlAudio.h"

#include "platform/SdlNames.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int g_nSdlUsers = 0;

uint64_t Fnv1a(const std::string& str, uint64_t nSeed)
{
    uint64_t h = nSeed;
    for (unsigned char c : str) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

} // namespace

bool SdlAudioAcquire()
{
    if (g_nSdlUsers == 0) {
        // The program handles its own signals; the events subsystem is only
        // there to hear about removed devices.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The callback thread asks for real-time scheduling, so a busy
        // machine does not hold the output up. SDL asks rtkit for it; where
        // there is none, SdlAudioRaiseCallbackThread does the rest. A value
        // in the environment still wins.
        SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
        SdlNameApplication();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0)
            return false;
    }
    g_nSdlUsers++;
    return true;
}

void SdlAudioRelease()
{
    if (g_nSdlUsers > 0 && --g_nSdlUsers == 0)
        SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
}

std::vector<std::string> SdlAudioDeviceNames()
{
    std::vector<std::string> names;
    int nCount = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < nCount; i++) {
        const char* pszName = SDL_GetAudioDeviceName(i, 0);
        if (pszName && *pszName)
            names.emplace_back(pszName);
    }
    return names;
}

std::string SdlAudioDriverName()
{
    const char* psz = SDL_GetCurrentAudioDriver();
    return psz ? psz : "";
}

GUID GuidFromDeviceName(const std::string& strName)
{
    uint64_t a = Fnv1a(strName, 0xcbf29ce484222325ull);
    uint64_t b = Fnv1a(strName, 0x84222325cbf29ce4ull ^ a);
    GUID guid;
    guid.Data1 = (DWORD)(a >> 32);
    guid.Data2 = (WORD)(a >> 16);
    guid.Data3 = (WORD)((a & 0x0FFF) | 0x8000);
    std::memcpy(guid.Data4, &b, 8);
    return guid;
}

bool SdlAudioWasRemoved(uint32_t nOutputId)
{
    SDL_Event events[16];
    bool bRemoved = false;
    int n;
    while ((n = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_AUDIODEVICEREMOVED, SDL_AUDIODEVICEREMOVED)) > 0) {
        for (int i = 0; i < n; i++)
            if (!events[i].adevice.iscapture && events[i].adevice.which == nOutputId)
                bRemoved = true;
    }
    return bRemoved;
}

// SDL 2.26 gets real-time scheduling only from rtkit, and with the hint set
// it then leaves the thread at nice 0. Where the process may set it itself
// (root, CAP_SYS_NICE, RLIMIT_RTPRIO), take SCHED_RR; else the nice level SDL
// gives without the hint. Failures are quiet: the thread runs as it is.
void SdlAudioRaiseCallbackThread()
{
    int nPolicy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    if (nPolicy == SCHED_RR || nPolicy == SCHED_FIFO)
        return;
    sched_param param = {};
    // Above the sound server's usual 5, far below the kernel's own threads.
    param.sched_priority = std::min(10, sched_get_priority_max(SCHED_RR));
    if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0)
        return;
    setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), -20);
}
