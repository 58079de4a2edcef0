// Small RIFF images written inside the tests, byte by byte.
#pragma once

#include "platform/wintypes.h"

#include <cstring>
#include <string>
#include <vector>

namespace wavetest {

typedef std::vector<BYTE> Bytes;

inline void AppendLE(Bytes& b, DWORD v, int n)
{
    for (int i = 0; i < n; i++)
        b.push_back((BYTE)(v >> (8 * i)));
}

inline Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

// A chunk with its header and, for odd sizes, the pad byte.
inline Bytes Chunk(const char* pszId, const Bytes& data, bool bPad = true)
{
    Bytes b = Text(std::string(pszId, 4));
    AppendLE(b, (DWORD)data.size(), 4);
    b.insert(b.end(), data.begin(), data.end());
    if (bPad && (data.size() & 1))
        b.push_back(0);
    return b;
}

// A chunk whose size field says cbDeclared whatever it holds.
inline Bytes ChunkClaiming(const char* pszId, DWORD cbDeclared, const Bytes& data)
{
    Bytes b = Text(std::string(pszId, 4));
    AppendLE(b, cbDeclared, 4);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

inline Bytes List(const char* pszType, const Bytes& body)
{
    return Chunk("LIST", Cat({Text(std::string(pszType, 4)), body}));
}

inline Bytes Riff(const char* pszType, const Bytes& body)
{
    return Chunk("RIFF", Cat({Text(std::string(pszType, 4)), body}), false);
}

inline Bytes FmtPcm(WORD wChannels, DWORD dwRate, WORD wBits, bool b18 = false)
{
    Bytes b;
    WORD wAlign = (WORD)(wChannels * wBits / 8);
    AppendLE(b, WAVE_FORMAT_PCM, 2);
    AppendLE(b, wChannels, 2);
    AppendLE(b, dwRate, 4);
    AppendLE(b, dwRate * wAlign, 4);
    AppendLE(b, wAlign, 2);
    AppendLE(b, wBits, 2);
    if (b18)
        AppendLE(b, 0, 2);
    return Chunk("fmt ", b);
}

inline Bytes Counting(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = (BYTE)(i * 7 + 1);
    return b;
}

} // namespace wavetest
