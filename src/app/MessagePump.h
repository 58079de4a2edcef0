// Runs the messages posted to message targets on the UI thread, from inside
// wx's event loop (and any modal loop running in it).
#pragma once

// Called once by the application before any window exists.
void InstallMessagePump();
// Takes the pump out again; messages then wait until it is installed.
void RemoveMessagePump();
