// Whole-block bookkeeping shared by the codecs whose blocks map one to one.
#include "AcmCodec.h"

#include <algorithm>

DWORD CBlockCodec::GetMaxOutput(DWORD cbSrc) const
{
    // A partial last block still yields at most one output block.
    ULONGLONG nBlocks = (static_cast<ULONGLONG>(cbSrc) + m_cbSrcBlock - 1) / m_cbSrcBlock;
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
