// Whole-block bookkeeping shared by the codecs whose blocks map one to one.
#include "platform/acm/AcmCodec.h"

#include <algorithm>
#include <cstring>
#include <new>

DWORD CBlockCodec::GetMaxOutput(DWORD cbSrc) const
{
    // A partial last block still yields at most one output block. When
    // staging, frames kept from earlier calls can complete one more, and the
    // padded rest makes one after it.
    ULONGLONG nBlocks = (static_cast<ULONGLONG>(cbSrc) + m_cbSrcBlock - 1) / m_cbSrcBlock;
    if (m_cbFrame)
        nBlocks += 2;
    ULONGLONG cb = nBlocks * m_cbDstBlock;
    return cb > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(cb);
}

DWORD CBlockCodec::GetInputFor(DWORD cbDst) const
{
    ULONGLONG cb = static_cast<ULONGLONG>(cbDst / m_cbDstBlock) * m_cbSrcBlock;
    return cb > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(cb);
}

void CBlockCodec::Convert(AcmIo& io, bool bFinal)
{
    if (m_cbFrame) {
        ConvertStaged(io, bFinal);
        return;
    }
    DWORD nSrcBlocks = io.cbSrc / m_cbSrcBlock;
    DWORD nBlocks = std::min(nSrcBlocks, io.cbDst / m_cbDstBlock);
    if (nBlocks > 0)
        ConvertBlocks(io.pSrc, io.pDst, nBlocks);
    io.cbSrcUsed = nBlocks * m_cbSrcBlock;
    io.cbDstUsed = nBlocks * m_cbDstBlock;

    DWORD cbRest = io.cbSrc - io.cbSrcUsed;
    bool bOnlyPartialLeft = nBlocks == nSrcBlocks && cbRest > 0;
    if (bFinal && bOnlyPartialLeft && io.cbDst - io.cbDstUsed >= m_cbDstBlock) {
        io.cbDstUsed += ConvertPartial(io.pSrc + io.cbSrcUsed, cbRest, io.pDst + io.cbDstUsed);
        io.cbSrcUsed = io.cbSrc;
    }
}

DWORD CBlockCodec::ConvertPartial(const BYTE*, DWORD, BYTE*)
{
    return 0;
}

void CBlockCodec::Reset()
{
    m_cbStaged = 0;
    ResetState();
}

bool CBlockCodec::EnableStaging(DWORD cbFrame)
{
    m_pStaged = new (std::nothrow) BYTE[m_cbSrcBlock];
    m_cbFrame = m_pStaged ? cbFrame : 0;
    return m_pStaged != nullptr;
}

void CBlockCodec::ConvertStaged(AcmIo& io, bool bFinal)
{
    io.cbSrcUsed = io.cbDstUsed = 0;
    DWORD cbLeft = io.cbSrc - io.cbSrc % m_cbFrame;
    const BYTE* pSrc = io.pSrc;
    for (;;) {
        bool bRoom = io.cbDst - io.cbDstUsed >= m_cbDstBlock;
        const BYTE* pBlock = nullptr;
        if (m_cbStaged == m_cbSrcBlock) {
            pBlock = m_pStaged;
        } else if (m_cbStaged == 0 && cbLeft >= m_cbSrcBlock) {
            pBlock = pSrc; // straight from the input, no copy
        } else if (cbLeft > 0) {
            DWORD cbTake = std::min(m_cbSrcBlock - m_cbStaged, cbLeft);
            std::memcpy(m_pStaged + m_cbStaged, pSrc, cbTake);
            m_cbStaged += cbTake;
            pSrc += cbTake;
            cbLeft -= cbTake;
            io.cbSrcUsed += cbTake;
            continue;
        } else {
            break;
        }
        if (!bRoom)
            break;
        ConvertBlocks(pBlock, io.pDst + io.cbDstUsed, 1);
        io.cbDstUsed += m_cbDstBlock;
        if (pBlock == m_pStaged) {
            m_cbStaged = 0;
        } else {
            pSrc += m_cbSrcBlock;
            cbLeft -= m_cbSrcBlock;
            io.cbSrcUsed += m_cbSrcBlock;
        }
    }
    if (!bFinal || cbLeft > 0)
        return;
    if (m_cbStaged > 0 && io.cbDst - io.cbDstUsed >= m_cbDstBlock) {
        io.cbDstUsed += ConvertPartial(m_pStaged, m_cbStaged, io.pDst + io.cbDstUsed);
        m_cbStaged = 0;
    }
    if (m_cbStaged == 0)
        io.cbSrcUsed = io.cbSrc; // a partial frame makes no sample
}
