// Kernel services the program's code expects: fixed global memory, the page
// size, the temporary directory, sleeping, and names of shared-memory objects.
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

// The POSIX shared-memory name for a mapping name: private to this user, so
// another user's object of the same name is never reached.
std::string SharedMemoryName(const char* pszMapName);
