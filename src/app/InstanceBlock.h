// The running copy's shared block: its first word is the raise request the
// main frame polls, its second the process id of the copy that owns it. A
// second start finds the block by name, leaves the file it was given in the
// hand-over folder, sets the raise request and ends.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <vector>
#include <wx/string.h>

#define INSTANCE_BLOCK_SIZE 256
#define INSTANCE_WORD_RAISE 0
#define INSTANCE_WORD_OWNER 1

// The block's name: the base name (string IDS_INSTANCE_BLOCK) with a hash of the user's
// settings and state folders, so copies of one user with one set of
// settings meet, and a test run with a private home meets no other.
std::string InstanceBlockName(const std::string& strBase);

// TRUE when this process now owns the block: nobody did, or the owner's
// process is gone (a crash leaves its block behind).
BOOL ClaimInstanceBlock(BYTE* pBlock);

// The running copy's side: asks to be raised (an aligned 32-bit store).
void RequestRaise(BYTE* pBlock);
// Reads and clears the raise request.
BOOL TakeRaiseRequest(BYTE* pBlock);

// A second start's pattern for the running copy. The file is written whole
// before it gets its final name, so the reader never sees half a path.
BOOL HandOverFile(const wxString& strPath);
// The files handed over since the last call, oldest first; the hand-over
// files are removed.
std::vector<wxString> TakeHandedOverFiles();
