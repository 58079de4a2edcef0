// SDL opened on first use, as the mixer module is: a program that never
// plays or records (the wave tool's info, convert, render and midi) maps no
// audio or display library at all. These are the SDL functions the wave
// devices and the mixer call, each forwarding to SDL's own once the library
// is open; the wave library and the mixer module each take this one file,
// and both reach the one copy of SDL in the process. The module is linked
// with --no-undefined, so a call to SDL not listed here does not build.
#include <SDL2/SDL.h>

#include <dlfcn.h>

namespace {

const char kSdlLibrary[] = "libSDL2-2.0.so.0";

// NULL when SDL is not installed; every call below then fails as SDL does
// when no driver works.
void* SdlLibrary()
{
    static void* s_h = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    return s_h;
}

const char kNoSdl[] = "libSDL2-2.0.so.0 cannot be opened";

template <typename F>
F SdlEntry(const char* pszName)
{
    void* h = SdlLibrary();
    return h ? reinterpret_cast<F>(dlsym(h, pszName)) : nullptr;
}

#define SDL_ENTRY(name) static const auto pfn = SdlEntry<decltype(&::name)>(#name)

} // namespace

extern "C" {

SDL_bool SDL_SetHint(const char* name, const char* value)
{
    SDL_ENTRY(SDL_SetHint);
    return pfn ? pfn(name, value) : SDL_FALSE;
}

int SDL_InitSubSystem(Uint32 flags)
{
    SDL_ENTRY(SDL_InitSubSystem);
    return pfn ? pfn(flags) : -1;
}

void SDL_QuitSubSystem(Uint32 flags)
{
    SDL_ENTRY(SDL_QuitSubSystem);
    if (pfn)
        pfn(flags);
}

Uint32 SDL_WasInit(Uint32 flags)
{
    SDL_ENTRY(SDL_WasInit);
    return pfn ? pfn(flags) : 0;
}

int SDL_GetNumAudioDevices(int iscapture)
{
    SDL_ENTRY(SDL_GetNumAudioDevices);
    return pfn ? pfn(iscapture) : -1;
}

const char* SDL_GetAudioDeviceName(int index, int iscapture)
{
    SDL_ENTRY(SDL_GetAudioDeviceName);
    return pfn ? pfn(index, iscapture) : nullptr;
}

int SDL_GetAudioDeviceSpec(int index, int iscapture, SDL_AudioSpec* spec)
{
    SDL_ENTRY(SDL_GetAudioDeviceSpec);
    return pfn ? pfn(index, iscapture, spec) : -1;
}

int SDL_GetDefaultAudioInfo(char** name, SDL_AudioSpec* spec, int iscapture)
{
    SDL_ENTRY(SDL_GetDefaultAudioInfo);
    return pfn ? pfn(name, spec, iscapture) : -1;
}

void SDL_free(void* mem)
{
    SDL_ENTRY(SDL_free);
    if (pfn)
        pfn(mem);
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowed_changes)
{
    SDL_ENTRY(SDL_OpenAudioDevice);
    return pfn ? pfn(device, iscapture, desired, obtained, allowed_changes) : 0;
}

void SDL_CloseAudioDevice(SDL_AudioDeviceID dev)
{
    SDL_ENTRY(SDL_CloseAudioDevice);
    if (pfn)
        pfn(dev);
}

SDL_AudioStatus SDL_GetAudioDeviceStatus(SDL_AudioDeviceID dev)
{
    SDL_ENTRY(SDL_GetAudioDeviceStatus);
    return pfn ? pfn(dev) : SDL_AUDIO_STOPPED;
}

void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on)
{
    SDL_ENTRY(SDL_PauseAudioDevice);
    if (pfn)
        pfn(dev, pause_on);
}

const char* SDL_GetError(void)
{
    SDL_ENTRY(SDL_GetError);
    return pfn ? pfn() : kNoSdl;
}

void SDL_ClearError(void)
{
    SDL_ENTRY(SDL_ClearError);
    if (pfn)
        pfn();
}

const char* SDL_GetCurrentAudioDriver(void)
{
    SDL_ENTRY(SDL_GetCurrentAudioDriver);
    return pfn ? pfn() : nullptr;
}

void SDL_LockAudioDevice(SDL_AudioDeviceID dev)
{
    SDL_ENTRY(SDL_LockAudioDevice);
    if (pfn)
        pfn(dev);
}

void SDL_UnlockAudioDevice(SDL_AudioDeviceID dev)
{
    SDL_ENTRY(SDL_UnlockAudioDevice);
    if (pfn)
        pfn(dev);
}

int SDL_PeepEvents(SDL_Event* events, int numevents, SDL_eventaction action, Uint32 minType, Uint32 maxType)
{
    SDL_ENTRY(SDL_PeepEvents);
    return pfn ? pfn(events, numevents, action, minType, maxType) : -1;
}

} // extern "C"
