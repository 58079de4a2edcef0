#include "wave/BlockStream.h"

#include <cstring>

CBlockStream::CBlockStream(CDataBlock* pBlock, BOOL bOwnsBlock)
    : m_pBlock(pBlock), m_dwPos(0), m_cbLength(pBlock ? pBlock->m_cbSize : 0), m_bOwnsBlock(bOwnsBlock)
{
    m_bOpen = 1;
}

CBlockStream::~CBlockStream()
{
    if (m_bOwnsBlock)
        delete m_pBlock;
}

DWORD CBlockStream::Read(void* pBuffer, DWORD cbWanted)
{
    // The data pointer is taken anew each time: a mapped file may have been
    // unmapped and mapped elsewhere since the last read.
    if (!m_bOpen || !m_pBlock || !m_pBlock->m_pData || m_dwPos >= m_cbLength)
        return 0;
    DWORD cb = cbWanted < m_cbLength - m_dwPos ? cbWanted : m_cbLength - m_dwPos;
    if (cb)
        memcpy(pBuffer, m_pBlock->m_pData + m_dwPos, cb);
    m_dwPos += cb;
    return cb;
}

DWORD CBlockStream::Write(const void* pBuffer, DWORD cbGiven)
{
    (void)pBuffer;
    (void)cbGiven;
    return 0;
}

DWORD CBlockStream::Seek(LONG lOffset, int nOrigin)
{
    m_dwPos = SeekWithin(m_dwPos, m_cbLength, lOffset, nOrigin);
    return m_dwPos;
}

BOOL CBlockStream::IsEOF()
{
    return m_dwPos >= m_cbLength;
}

DWORD CBlockStream::GetCaps()
{
    return 15;
}

DWORD CBlockStream::GetLength()
{
    return m_cbLength;
}
