#include "wave/RiffChunks.h"

#include "wave/LittleEndian.h"

int CRiffChunkReader::Next(RiffChunk& c)
{
    if (m_pos == m_cb)
        return 0;
    if (m_cb - m_pos < 8)
        return -1;
    c.fcc = RiffDword(m_p + m_pos);
    c.cbData = RiffDword(m_p + m_pos + 4);
    size_t start = m_pos + 8;
    if (c.cbData > m_cb - start)
        return -1;
    c.pData = m_p + start;
    ULONGLONG next = start + RiffPaddedSize(c.cbData);
    m_pos = next > m_cb ? m_cb : (size_t)next;
    return 1;
}

void PutRiffChunk(std::vector<BYTE>& out, DWORD fcc, const void* pData, size_t cbData)
{
    size_t nStart = BeginRiffChunk(out, fcc);
    const BYTE* p = static_cast<const BYTE*>(pData);
    out.insert(out.end(), p, p + cbData);
    EndRiffChunk(out, nStart);
}

size_t BeginRiffChunk(std::vector<BYTE>& out, DWORD fcc, DWORD fccType)
{
    size_t nStart = out.size();
    PutDword(out, fcc);
    PutDword(out, 0);
    if (fccType)
        PutDword(out, fccType);
    return nStart;
}

void EndRiffChunk(std::vector<BYTE>& out, size_t nStart)
{
    DWORD cbData = (DWORD)(out.size() - nStart - 8);
    for (int i = 0; i < 4; i++)
        out[nStart + 4 + i] = (BYTE)(cbData >> (8 * i));
    out.insert(out.end(), RiffPadBytes(cbData), 0);
}
