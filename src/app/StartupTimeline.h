// Where start-up time goes: with TAKTWERK_TIMELINE in the environment each
// step prints, on stderr, the monotonic clock in ms when it ended, so a
// benchmark can set it beside its own clock (bench/startup_vs_bare_frame.sh).
// Without it a mark costs one test of a flag.
#pragma once

void StartupMark(const char* pszStep);
