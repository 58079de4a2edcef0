// Real streams with a twist, for driving the conversion stages in tests.
#pragma once

#include "wave/BlockStream.h"

#include <vector>

// A block stream over its own bytes that hands out at most m_cbPiece bytes
// per Read, the way a slow source would, and tells when it is destroyed.
class CPieceStream : public CBlockStream
{
public:
    CPieceStream(const std::vector<BYTE>& bytes, DWORD cbPiece, bool* pbDestroyed = nullptr)
        : CBlockStream(nullptr, FALSE), m_bytes(bytes), m_block(m_bytes.data(), (DWORD)m_bytes.size(), FALSE, TRUE),
          m_cbPiece(cbPiece), m_pbDestroyed(pbDestroyed)
    {
        m_pBlock = &m_block;
        m_cbLength = m_block.m_cbSize;
    }
    ~CPieceStream() override
    {
        if (m_pbDestroyed)
            *m_pbDestroyed = true;
    }
    DWORD Read(void* pBuffer, DWORD cbWanted) override
    {
        return CBlockStream::Read(pBuffer, cbWanted < m_cbPiece ? cbWanted : m_cbPiece);
    }

    std::vector<BYTE> m_bytes;
    CMemoryBlock m_block;
    DWORD m_cbPiece;
    bool* m_pbDestroyed;
};

inline std::vector<BYTE> ReadAll(CWaveStream& stream, DWORD cbPiece)
{
    std::vector<BYTE> out;
    std::vector<BYTE> buf(cbPiece);
    for (;;) {
        DWORD cb = stream.Read(buf.data(), cbPiece);
        if (cb == 0)
            break;
        out.insert(out.end(), buf.begin(), buf.begin() + cb);
    }
    return out;
}

// A 16-bit ramp with a different slope per channel, so lost, doubled or
// swapped bytes show.
inline std::vector<BYTE> Ramp16(DWORD nFrames, WORD nChannels)
{
    std::vector<BYTE> out;
    for (DWORD i = 0; i < nFrames; i++) {
        for (WORD c = 0; c < nChannels; c++) {
            short s = (short)((i * (37 + 11 * c)) % 60000 - 30000);
            out.push_back((BYTE)s);
            out.push_back((BYTE)(s >> 8));
        }
    }
    return out;
}
