// Appending little-endian words to a byte image, as RIFF files store them.
#pragma once

#include "platform/wintypes.h"

#include <vector>

inline void PutDword(std::vector<BYTE>& out, DWORD v)
{
    for (int i = 0; i < 4; i++)
        out.push_back((BYTE)(v >> (8 * i)));
}

inline void PutWord(std::vector<BYTE>& out, WORD v)
{
    out.push_back((BYTE)v);
    out.push_back((BYTE)(v >> 8));
}
