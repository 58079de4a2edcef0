#include "SdlAudio.h"

#include <SDL2/SDL.h>

#include <cstring>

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
