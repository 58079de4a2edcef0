// The bottom stage of a stream stack: reads the bytes of a data block.
#pragma once

#include "wave/DataBlock.h"
#include "wave/WaveStream.h"

class CBlockStream : public CWaveStream
{
public:
    CBlockStream(CDataBlock* pBlock, BOOL bOwnsBlock);
    ~CBlockStream() override;
    DWORD Read(void* pBuffer, DWORD cbWanted) override;
    DWORD Write(const void* pBuffer, DWORD cbGiven) override;
    DWORD Seek(LONG lOffset, int nOrigin) override;
    BOOL IsEOF() override;
    DWORD GetCaps() override;
    DWORD GetLength() override;

    CDataBlock* m_pBlock;
    DWORD m_dwPos;
    DWORD m_cbLength;
    BOOL m_bOwnsBlock;
};
