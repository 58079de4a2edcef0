// Signals to other programs of the user's desktop session, over the session
// bus. Without a session bus nothing is sent.
#pragma once

#include "platform/wintypes.h"

// The object path and interface every signal of ours is sent from.
#define TAKTWERK_BUS_PATH "/com/veskersoftware/TAKTwerk"
#define TAKTWERK_BUS_INTERFACE "com.veskersoftware.TAKTwerk"

// Sends the signal pszName (no arguments) to every listener. TRUE when it
// left; returns once it has been written to the bus.
BOOL BroadcastSessionSignal(const char* pszName);
