#include "platform/dsound/SdlAudio.h"

#include "platform/SdlNames.h"
#include "platform/SoundEnvironment.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <thread>
#include <sched.h>
#include <cstdio>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Start-up takes a reference on a thread of its own while the windows are
// made, so the callers on the UI thread count under a lock.
std::mutex g_sdlUsersLock;
int g_nSdlUsers = 0;
// Start-up's own reference: asked for, taken on its thread, or given up.
enum class Hold { None, Pending, Held, Ended };
Hold g_hold = Hold::None;

uint64_t Fnv1a(const std::string& str, uint64_t nSeed)
{
    uint64_t h = nSeed;
    for (unsigned char c : str) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

bool AcquireLocked()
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
        // A no-op where the engine is linked: it was set before main.
        SetSoundEnvironment();
        SdlNameApplication();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0)
            return false;
    }
    g_nSdlUsers++;
    return true;
}

void ReleaseLocked()
{
    if (g_nSdlUsers > 0 && --g_nSdlUsers == 0)
        SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
}

} // namespace

bool SdlAudioAcquire()
{
    std::lock_guard<std::mutex> lock(g_sdlUsersLock);
    return AcquireLocked();
}

void SdlAudioRelease()
{
    std::lock_guard<std::mutex> lock(g_sdlUsersLock);
    ReleaseLocked();
}

void SdlAudioStartEarly()
{
    {
        std::lock_guard<std::mutex> lock(g_sdlUsersLock);
        if (g_hold != Hold::None)
            return;
        g_hold = Hold::Pending;
    }
    std::thread([] {
        std::lock_guard<std::mutex> lock(g_sdlUsersLock);
        // An output opened first has made the hold needless.
        if (g_hold == Hold::Pending)
            g_hold = AcquireLocked() ? Hold::Held : Hold::Ended;
    }).detach();
}

void SdlAudioEndStartupHold()
{
    std::lock_guard<std::mutex> lock(g_sdlUsersLock);
    if (g_hold == Hold::Held)
        ReleaseLocked();
    if (g_hold != Hold::None)
        g_hold = Hold::Ended;
}

DWORD SdlAudioPreferredRate(const char* pszName)
{
    SDL_AudioSpec spec = {};
    bool bStated = false;
    if (!pszName) {
        char* pszDefault = nullptr;
        bStated = SDL_GetDefaultAudioInfo(&pszDefault, &spec, 0) == 0;
        SDL_free(pszDefault);
    } else {
        int nCount = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < nCount && !bStated; i++) {
            const char* pszDevice = SDL_GetAudioDeviceName(i, 0);
            bStated = pszDevice && std::strcmp(pszDevice, pszName) == 0 && SDL_GetAudioDeviceSpec(i, 0, &spec) == 0;
        }
    }
    // Drivers that cannot tell fill in nothing, or nonsense.
    return bStated && spec.freq >= 8000 && spec.freq <= 192000 ? (DWORD)spec.freq : 0;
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

namespace {

// Real-time round robin where the process may set it, else the highest
// nice level; quietly nothing where neither is allowed.
void RaiseThread(pid_t nTid)
{
    int nPolicy = sched_getscheduler(nTid);
    if (nPolicy < 0)
        return;
    nPolicy &= ~SCHED_RESET_ON_FORK;
    if (nPolicy == SCHED_RR || nPolicy == SCHED_FIFO)
        return;
    sched_param param = {};
    // Above the sound server's usual 5, far below the kernel's own threads.
    param.sched_priority = std::min(10, sched_get_priority_max(SCHED_RR));
    if (sched_setscheduler(nTid, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0)
        return;
    setpriority(PRIO_PROCESS, (id_t)nTid, -20);
}

} // namespace

void SdlAudioRaiseServiceThreads()
{
    DIR* pDir = opendir("/proc/self/task");
    if (!pDir)
        return;
    while (dirent* pEntry = readdir(pDir)) {
        if (pEntry->d_name[0] < '0' || pEntry->d_name[0] > '9')
            continue;
        std::string strComm = std::string("/proc/self/task/") + pEntry->d_name + "/comm";
        char szName[32] = {};
        if (FILE* f = fopen(strComm.c_str(), "r")) {
            if (!fgets(szName, sizeof(szName), f))
                szName[0] = 0;
            fclose(f);
        }
        if (std::strncmp(szName, "PulseHotplug", 12) == 0)
            RaiseThread((pid_t)std::atoi(pEntry->d_name));
    }
    closedir(pDir);
}

// SDL 2.26 gets real-time scheduling only from rtkit, and with the hint set
// it then leaves the thread at nice 0. Where the process may set it itself
// (root, CAP_SYS_NICE, RLIMIT_RTPRIO), take SCHED_RR; else the nice level SDL
// gives without the hint. Failures are quiet: the thread runs as it is.
void SdlAudioRaiseCallbackThread()
{
    RaiseThread((pid_t)syscall(SYS_gettid));
}
