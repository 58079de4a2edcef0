// The environment the sound server's client library reads when SDL's audio
// starts. Set once, before main (the engine's file does it), so before any
// thread runs: the environment is not safe to change while another thread
// reads it (fontconfig, GTK and the sound libraries all do, on threads of
// their own).
#pragma once

#include <cstdlib>

// SDL asks a PulseAudio server (or PipeWire's) for a buffer of one callback
// block and refills it only once it has run dry, so a callback a few
// milliseconds late is an underrun. The client library's own setting asks
// for a deeper buffer; SDL still writes a block at a time, keeping it topped
// up. 46 ms rides out a busy machine (the server's own threads are held up
// too; at 34 ms it still ran dry now and then with every core busy). With
// the mixer's lead of some 11 ms a hit made now is heard 57 ms later, as it
// is on average from a drum machine that mixes 23 ms ahead into a stream as
// deep. A value the user set wins; once set, a second call changes nothing.
inline void SetSoundEnvironment()
{
    setenv("PULSE_LATENCY_MSEC", "46", 0);
}
