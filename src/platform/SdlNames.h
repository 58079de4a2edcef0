// The names the sound server shows for TAKTwerk: one application, and a
// stream named for what it carries. The application's name is taken when
// SDL's audio starts, a stream's name when its device opens. A value in the
// environment still wins.
#pragma once

#include <SDL2/SDL.h>

#define SDL_STREAM_PLAYBACK "Playback"
#define SDL_STREAM_PREVIEW "Preview"
#define SDL_STREAM_RECORDING "Recording"

inline void SdlNameApplication()
{
    SDL_SetHint(SDL_HINT_APP_NAME, "TAKTwerk");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "TAKTwerk");
}

inline void SdlNameStream(const char* pszStream)
{
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, pszStream);
}
