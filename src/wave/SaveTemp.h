// The temporary file a save writes beside its target before it renames it
// over the target. Its name says which file it is for and which copy of the
// program writes it: ".NAME.taktwerk-PID-START-XXXXXX" (START is the
// writer's start time, so a pid used again is not taken for the writer). A
// copy killed half-way leaves its temporary behind; the next save of the
// same file removes it once that copy no longer runs. A live copy's
// temporary, another user's file and any other name are left alone.
#pragma once

#include <string>

// Creates the temporary for strTargetName in the folder nDirFd (mode 0600,
// never through a link) and returns its descriptor, its name within the
// folder in strTempName; -1 with errno set when it cannot.
int CreateSaveTemp(int nDirFd, const std::string& strTargetName, std::string& strTempName);

// Removes the temporaries for strTargetName left in nDirFd by copies that
// no longer run; returns how many went.
int RemoveStaleSaveTemps(int nDirFd, const std::string& strTargetName);

// The part of a temporary's name before the writer's pid.
std::string SaveTempPrefix(const std::string& strTargetName);
