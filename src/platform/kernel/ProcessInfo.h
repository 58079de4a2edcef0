// Whether a process that left something behind still runs. A pid alone does
// not say: a killed process stays a zombie until its parent reaps it, and
// the number can be handed to a new process later. The start time the
// system keeps for each process tells the one that wrote a name from any
// other that carries its number now.
#pragma once

#include <sys/types.h>

// The process's start time in clock ticks since boot; FALSE when there is
// no such process.
bool GetProcessStartTime(pid_t pid, unsigned long long& ullStart);

// The process pid runs (it is no zombie) and started at ullStart: it is the
// very process that was seen then, not another that took its number.
bool IsProcessRunning(pid_t pid, unsigned long long ullStart);
