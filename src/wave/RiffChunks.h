// RIFF chunks, read and written in one place: a four-character id, a
// little-endian 32-bit size, the data, and after data of odd size one pad
// byte that the size does not count. The pattern file, the row sounds and
// the wave writer build their images with these; the chunk walkers over
// streams (RiffStream, the engine's mmio) step over a chunk by
// RiffPaddedSize.
#pragma once

#include "platform/wintypes.h"

#include <cstddef>
#include <vector>

// The bytes a chunk's data takes in its file, with the pad byte.
inline ULONGLONG RiffPaddedSize(DWORD cbData)
{
    return (ULONGLONG)cbData + (cbData & 1);
}

// How many pad bytes (0 or 1) follow data of cbData bytes.
inline size_t RiffPadBytes(ULONGLONG cbData)
{
    return (size_t)(cbData & 1);
}

inline DWORD RiffDword(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

inline WORD RiffWord(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

struct RiffChunk
{
    DWORD fcc;
    const BYTE* pData;
    DWORD cbData;
};

// Walks the chunks of one level held in memory. A chunk that runs past its
// parent is damage, not something to skip; a missing last pad byte is
// forgiven.
class CRiffChunkReader
{
public:
    CRiffChunkReader(const BYTE* p, size_t cb) : m_p(p), m_cb(cb), m_pos(0) {}

    // 1: a chunk, 0: the end, -1: damaged.
    int Next(RiffChunk& c);

private:
    const BYTE* m_p;
    size_t m_cb;
    size_t m_pos;
};

// Appends a whole chunk: header, data, pad byte.
void PutRiffChunk(std::vector<BYTE>& out, DWORD fcc, const void* pData, size_t cbData);
// A chunk whose data is appended after the call: BeginRiffChunk writes the
// header (and the form or list type of a "RIFF" or "LIST", when one is
// given) and returns where it starts;
// EndRiffChunk fills in the size and adds the pad byte.
size_t BeginRiffChunk(std::vector<BYTE>& out, DWORD fcc, DWORD fccType = 0);
void EndRiffChunk(std::vector<BYTE>& out, size_t nStart);
