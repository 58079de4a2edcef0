// Multimedia file functions over a memory buffer: open, walk RIFF chunks,
// read, close. Only the memory I/O procedure exists; the sample loader is the
// one caller and it always hands over an image that is already in memory.
#pragma once

#include "platform/mmsystem.h"

typedef struct HMMIO__* HMMIO;

#define mmioFOURCC(a, b, c, d) MAKEFOURCC(a, b, c, d)
#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_LIST mmioFOURCC('L', 'I', 'S', 'T')
#define FOURCC_MEM mmioFOURCC('M', 'E', 'M', ' ')

// Open flags.
#define MMIO_READ 0x00000000
#define MMIO_EXCLUSIVE 0x00000010
// Descend flags.
#define MMIO_FINDCHUNK 0x0010
#define MMIO_FINDRIFF 0x0020
#define MMIO_FINDLIST 0x0040
// mmioStringToFOURCC flag.
#define MMIO_TOUPPER 0x0010
// MMCKINFO.dwFlags: mmioCreateChunk was never called here, so this stays 0.
#define MMIO_DIRTY 0x10000000

// mmioSeek origins, the same as stdio's.
#ifndef SEEK_SET
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif

#define MMIOERR_BASE 256
#define MMIOERR_FILENOTFOUND (MMIOERR_BASE + 1)
#define MMIOERR_OUTOFMEMORY (MMIOERR_BASE + 2)
#define MMIOERR_CANNOTOPEN (MMIOERR_BASE + 3)
#define MMIOERR_CANNOTREAD (MMIOERR_BASE + 5)
#define MMIOERR_CANNOTSEEK (MMIOERR_BASE + 7)
#define MMIOERR_CHUNKNOTFOUND (MMIOERR_BASE + 9)
#define MMIOERR_INVALIDFILE (MMIOERR_BASE + 16)

struct MMIOINFO
{
    DWORD dwFlags;
    FOURCC fccIOProc;   // FOURCC_MEM: read pchBuffer[0..cchBuffer)
    UINT wErrorRet;     // why mmioOpen returned NULL
    LONG cchBuffer;
    char* pchBuffer;
    LONG lDiskOffset;   // current position, kept up to date by the functions
    HMMIO hmmio;
};

struct MMCKINFO
{
    FOURCC ckid;
    DWORD cksize;        // as the chunk header says: check it against the image before trusting it
    FOURCC fccType;      // form or list type of a RIFF or LIST chunk
    DWORD dwDataOffset;  // image offset of the data (of the type field for RIFF and LIST)
    DWORD dwFlags;
};

// pszFileName must be NULL: only memory images are opened. NULL on failure,
// with the reason in pmmioinfo->wErrorRet.
HMMIO mmioOpen(LPSTR pszFileName, MMIOINFO* pmmioinfo, DWORD dwOpenFlags);
MMRESULT mmioClose(HMMIO hmmio, UINT uFlags);
// Bytes read (fewer at the end of the image), -1 on a bad handle.
LONG mmioRead(HMMIO hmmio, char* pch, LONG cch);
// The new position, -1 when it would leave the image.
LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin);
// Without a find flag: the chunk at the current position. With one: searches
// from the current position to the end of pckParent (or of the image).
MMRESULT mmioDescend(HMMIO hmmio, MMCKINFO* pmmcki, const MMCKINFO* pmmckiParent, UINT fuDescend);
// Moves behind the chunk and its pad byte.
MMRESULT mmioAscend(HMMIO hmmio, MMCKINFO* pmmcki, UINT fuAscend);
// The first four characters, padded with blanks; MMIO_TOUPPER folds case.
FOURCC mmioStringToFOURCC(LPCSTR sz, UINT uFlags);
