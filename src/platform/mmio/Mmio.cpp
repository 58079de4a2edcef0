#include "platform/mmio/Mmio.h"

#include <cctype>
#include <cstring>

namespace {

struct MemoryFile
{
    const BYTE* pData;
    DWORD cbData;
    DWORD dwPos;
    MMIOINFO* pInfo; // the caller's record, kept in step with the position
};

MemoryFile* FileOf(HMMIO h)
{
    return reinterpret_cast<MemoryFile*>(h);
}

void SetPos(MemoryFile* pFile, DWORD dwPos)
{
    pFile->dwPos = dwPos;
    if (pFile->pInfo)
        pFile->pInfo->lDiskOffset = (LONG)dwPos;
}

DWORD ReadLE32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

// Reads the chunk header at dwPos into pck; FALSE when it does not fit.
BOOL ReadHeader(const MemoryFile* pFile, DWORD dwPos, DWORD dwEnd, MMCKINFO* pck)
{
    if ((ULONGLONG)dwPos + 8 > dwEnd)
        return FALSE;
    pck->ckid = ReadLE32(pFile->pData + dwPos);
    pck->cksize = ReadLE32(pFile->pData + dwPos + 4);
    pck->dwDataOffset = dwPos + 8;
    pck->fccType = 0;
    pck->dwFlags = 0;
    if (pck->ckid == FOURCC_RIFF || pck->ckid == FOURCC_LIST) {
        if ((ULONGLONG)dwPos + 12 > dwEnd)
            return FALSE;
        pck->fccType = ReadLE32(pFile->pData + dwPos + 8);
    }
    return TRUE;
}

BOOL Matches(const MMCKINFO* pFound, const MMCKINFO* pWanted, UINT fuDescend)
{
    if (fuDescend & MMIO_FINDRIFF)
        return pFound->ckid == FOURCC_RIFF && pFound->fccType == pWanted->fccType;
    if (fuDescend & MMIO_FINDLIST)
        return pFound->ckid == FOURCC_LIST && pFound->fccType == pWanted->fccType;
    if (fuDescend & MMIO_FINDCHUNK)
        return pFound->ckid == pWanted->ckid;
    return TRUE;
}

// Where the search must stop: the parent's end, never beyond the image.
DWORD SearchEnd(const MemoryFile* pFile, const MMCKINFO* pParent)
{
    if (!pParent)
        return pFile->cbData;
    ULONGLONG end = (ULONGLONG)pParent->dwDataOffset + pParent->cksize;
    return end < pFile->cbData ? (DWORD)end : pFile->cbData;
}

// The offset behind a chunk's data and its pad byte, without wrap-around.
ULONGLONG ChunkEnd(const MMCKINFO* pck)
{
    return (ULONGLONG)pck->dwDataOffset + pck->cksize + (pck->cksize & 1);
}

} // namespace

HMMIO mmioOpen(LPSTR pszFileName, MMIOINFO* pmmioinfo, DWORD dwOpenFlags)
{
    (void)dwOpenFlags;
    if (!pmmioinfo)
        return nullptr;
    pmmioinfo->wErrorRet = MMSYSERR_NOERROR;
    if (pszFileName || pmmioinfo->fccIOProc != FOURCC_MEM || !pmmioinfo->pchBuffer ||
        pmmioinfo->cchBuffer < 0) {
        pmmioinfo->wErrorRet = MMIOERR_CANNOTOPEN;
        return nullptr;
    }
    MemoryFile* pFile = new MemoryFile{(const BYTE*)pmmioinfo->pchBuffer, (DWORD)pmmioinfo->cchBuffer, 0,
                                       pmmioinfo};
    HMMIO h = reinterpret_cast<HMMIO>(pFile);
    pmmioinfo->hmmio = h;
    SetPos(pFile, 0);
    return h;
}

MMRESULT mmioClose(HMMIO hmmio, UINT uFlags)
{
    (void)uFlags;
    if (!hmmio)
        return MMSYSERR_INVALHANDLE;
    MemoryFile* pFile = FileOf(hmmio);
    if (pFile->pInfo)
        pFile->pInfo->hmmio = nullptr;
    delete pFile;
    return MMSYSERR_NOERROR;
}

LONG mmioRead(HMMIO hmmio, char* pch, LONG cch)
{
    if (!hmmio || cch < 0 || (cch > 0 && !pch))
        return -1;
    MemoryFile* pFile = FileOf(hmmio);
    DWORD cbLeft = pFile->cbData - pFile->dwPos;
    DWORD cb = (DWORD)cch < cbLeft ? (DWORD)cch : cbLeft;
    if (cb)
        memcpy(pch, pFile->pData + pFile->dwPos, cb);
    SetPos(pFile, pFile->dwPos + cb);
    return (LONG)cb;
}

LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin)
{
    if (!hmmio)
        return -1;
    MemoryFile* pFile = FileOf(hmmio);
    LONGLONG base = iOrigin == SEEK_SET ? 0 : iOrigin == SEEK_CUR ? pFile->dwPos : iOrigin == SEEK_END ? pFile->cbData : -1;
    if (base < 0)
        return -1;
    LONGLONG target = base + lOffset;
    if (target < 0 || target > pFile->cbData)
        return -1;
    SetPos(pFile, (DWORD)target);
    return (LONG)target;
}

MMRESULT mmioDescend(HMMIO hmmio, MMCKINFO* pmmcki, const MMCKINFO* pmmckiParent, UINT fuDescend)
{
    if (!hmmio || !pmmcki)
        return MMSYSERR_INVALPARAM;
    MemoryFile* pFile = FileOf(hmmio);
    DWORD dwEnd = SearchEnd(pFile, pmmckiParent);
    ULONGLONG pos = pFile->dwPos;
    // A RIFF form is only looked for at the top level, where the search starts.
    UINT fuFind = fuDescend & (MMIO_FINDCHUNK | MMIO_FINDRIFF | MMIO_FINDLIST);
    MMCKINFO found;
    while (pos < dwEnd && ReadHeader(pFile, (DWORD)pos, dwEnd, &found)) {
        if (Matches(&found, pmmcki, fuFind)) {
            *pmmcki = found;
            DWORD dwAfter = found.dwDataOffset + ((found.ckid == FOURCC_RIFF || found.ckid == FOURCC_LIST) ? 4 : 0);
            SetPos(pFile, dwAfter);
            return MMSYSERR_NOERROR;
        }
        if (!fuFind)
            break;
        pos = ChunkEnd(&found);
    }
    return MMIOERR_CHUNKNOTFOUND;
}

MMRESULT mmioAscend(HMMIO hmmio, MMCKINFO* pmmcki, UINT fuAscend)
{
    (void)fuAscend;
    if (!hmmio || !pmmcki)
        return MMSYSERR_INVALPARAM;
    MemoryFile* pFile = FileOf(hmmio);
    ULONGLONG end = ChunkEnd(pmmcki);
    SetPos(pFile, end < pFile->cbData ? (DWORD)end : pFile->cbData);
    return MMSYSERR_NOERROR;
}

FOURCC mmioStringToFOURCC(LPCSTR sz, UINT uFlags)
{
    char ach[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; sz && i < 4 && sz[i]; i++)
        ach[i] = (uFlags & MMIO_TOUPPER) ? (char)toupper((unsigned char)sz[i]) : sz[i];
    return mmioFOURCC(ach[0], ach[1], ach[2], ach[3]);
}
