// The running copy's shared block: its first word is the raise request the
// main frame polls; bytes 8..15 say which process owns it. A second start
// finds the block by name, leaves the file it was given in the hand-over
// folder, sets the raise request and ends.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <vector>
#include <wx/string.h>

#define INSTANCE_BLOCK_SIZE 256
#define INSTANCE_WORD_RAISE 0
// The owner: its process id in the high half, the low half of its start
// time in the low half, so a pid the system has given to another process
// since is not taken for the owner. One aligned 64-bit word.
#define INSTANCE_OWNER_OFFSET 8
// A handed-over file holds one path; anything longer is not one of ours.
#define HANDOVER_MAX_BYTES 8192

// The block's name: the base name (string IDS_INSTANCE_BLOCK) with a hash of the user's
// settings and state folders, so copies of one user with one set of
// settings meet, and a test run with a private home meets no other.
std::string InstanceBlockName(const std::string& strBase);

// This process as a block's owner; 0 when its start time cannot be read.
ULONGLONG InstanceOwnerOfThisProcess();
ULONGLONG GetInstanceOwner(const BYTE* pBlock);
// TRUE while the recorded owner runs: not gone, not a zombie, not a pid
// that now belongs to another process, and this user's.
BOOL IsInstanceOwnerRunning(ULONGLONG ullOwner);

// The first contents of this process's block, written into its backing
// file before the block is made: the block is complete, owner and all, from
// the moment another start can see it.
BOOL WriteInstanceRecord(const std::string& strFile);

// TRUE when this process now owns the block: it made it, or the owner's
// process no longer runs (a crash left the block behind).
BOOL ClaimInstanceBlock(BYTE* pBlock);

// The running copy's side: asks to be raised (an aligned 32-bit store).
void RequestRaise(BYTE* pBlock);
// Reads and clears the raise request.
BOOL TakeRaiseRequest(BYTE* pBlock);

// Held by a start from before it looks for a running copy until it owns the
// block or has handed over: starts of one user take turns, so a stale block
// is removed by one of them and never under another's new one. A start that
// cannot have it within a few seconds goes on without it.
class CInstanceStartLock
{
public:
    CInstanceStartLock();
    ~CInstanceStartLock();
    BOOL IsHeld() const { return m_fd >= 0; }

private:
    CInstanceStartLock(const CInstanceStartLock&) = delete;
    CInstanceStartLock& operator=(const CInstanceStartLock&) = delete;
    int m_fd;
};

// What copies that no longer run left behind: their "FB" block files in the
// temporary folders and, when bBlocks (the start lock is held), their
// blocks in the shared folder. Returns the number of files removed.
int RemoveInstanceLeftovers(BOOL bBlocks);

// For an end that cannot close the block: removes the block's file while
// this process is still its owner, and the backing file.
void RemoveOwnInstanceFiles(const std::string& strBlockFile, const std::string& strBackingFile);

// A second start's pattern for the running copy, as the bytes of its path.
// The file is written whole before it gets its final name, so the reader
// never sees half a path.
BOOL HandOverFile(const std::string& strPath);
// The files handed over since the last call, oldest first; the hand-over
// files are removed. Only small regular files count: anything else there
// is removed unread, with a line on stderr.
std::vector<wxString> TakeHandedOverFiles();
