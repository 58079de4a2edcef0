// Kernel services the program's code expects: fixed global memory, the page
// size, the temporary directory, sleeping, where named mappings live, and
// whether a process still runs.
#pragma once

#include "platform/wintypes.h"

#include <string>

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// Fixed global memory is ordinary heap memory here; the handle is the pointer.
HGLOBAL GlobalAlloc(UINT uFlags, size_t cbBytes);
HGLOBAL GlobalFree(HGLOBAL hMem);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);

DWORD GetSystemPageSize();
void Sleep(DWORD dwMilliseconds);

// $TMPDIR when it names a usable directory, else "/tmp"; no trailing slash.
std::string GetTempDirectory();

// Creates a new empty file (mode 0600) named prefix + six random characters
// in the temporary directory, falling back to "/tmp" when that directory
// cannot take it. Returns its path, or "" with the reason in *pstrError.
// There is no limit on the length of the path.
std::string CreateTempFile(const char* pszPrefix, std::string* pstrError);

// The folder of this user's named mappings: $XDG_RUNTIME_DIR/TAKTwerk, or
// /tmp/taktwerk-<uid> when XDG_RUNTIME_DIR is unset or not private. Either
// is a real folder of this user with mode 0700, so no other user can plant
// or block a name in it; "" when neither is (a line on stderr says why).
std::string GetSharedFolder();

// The file of a named mapping in that folder; "" when there is no folder.
std::string SharedBlockPath(const char* pszMapName);

// The start time of a running process of this user, in clock ticks since
// boot. FALSE for a process that is gone, a zombie, or another user's: a
// pid with another start time than the one recorded is another process.
BOOL GetLiveProcessStart(DWORD dwPid, ULONGLONG* pullStart);
