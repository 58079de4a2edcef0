// SDL's audio subsystem as the mixer uses it: started once for all devices,
// the playback devices by name, and stable GUIDs derived from those names.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

// Starts SDL audio (with its default driver choice); FALSE when no driver
// works, as on a machine without a sound card.
bool SdlAudioAcquire();
void SdlAudioRelease();
// Start-up's early reference, taken on a thread of its own (called on the
// UI thread, it returns at once; the engine has set the sound environment,
// SetSoundEnvironment, before main): SDL's audio (a sound server's connection,
// the device list) is up by the time the engine lists the devices, and
// stays up until the first output is open, so it is started once, not once
// for the list and again for the output.
void SdlAudioStartEarly();
void SdlAudioEndStartupHold();

// The playback devices SDL lists now, by name. Needs SdlAudioAcquire.
std::vector<std::string> SdlAudioDeviceNames();
// The rate the playback device (NULL: the default one) states as its own,
// 0 when it states none. Needs SdlAudioAcquire.
DWORD SdlAudioPreferredRate(const char* pszName);
// The name of the SDL driver in use ("pulseaudio", "alsa", "dummy", ...).
std::string SdlAudioDriverName();

// A GUID that depends only on the device's name: the same device gets the
// same GUID in every run.
GUID GuidFromDeviceName(const std::string& strName);

// Called once on each output's callback thread: real-time scheduling where
// allowed, else a raised nice level, else nothing.
void SdlAudioRaiseCallbackThread();

// SDL serves a PulseAudio connection from a thread of its own ("PulseHotplug")
// at the lowest priority: it hears the server ask for data and wakes the
// callback thread, so on a busy machine the output ran dry while it waited.
// Gives every such thread of the process the callback thread's priority.
// Called on the UI thread once an output is open (it reads /proc).
void SdlAudioRaiseServiceThreads();

// SDL reported the output id as removed since it was opened.
bool SdlAudioWasRemoved(uint32_t nOutputId);
