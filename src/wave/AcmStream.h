// A conversion stage: reads its source in quarter-second chunks and hands out
// the codec service's output.
#pragma once

#include "platform/acm/Acm.h"
#include "wave/WaveStream.h"

class CAcmStream : public CWaveStream
{
public:
    CAcmStream(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst, CWaveStream* pSource, BOOL bOwnsSource);
    ~CAcmStream() override;
    DWORD Read(void* pBuffer, DWORD cbWanted) override;
    DWORD Write(const void* pBuffer, DWORD cbGiven) override;
    DWORD Seek(LONG lOffset, int nOrigin) override;
    BOOL IsEOF() override;
    DWORD GetCaps() override;
    DWORD GetLength() override;

    LONG m_bActive;
    WAVEFORMATEX* m_pSrcFormat;
    WAVEFORMATEX* m_pDstFormat;
    CWaveStream* m_pSource;
    HACMSTREAM m_hStream;
    DWORD m_cbSrcBuffer;
    DWORD m_cbDstBuffer;
    ACMSTREAMHEADER m_header;
    DWORD m_dwOutPos;
    BYTE* m_pCarry;
    DWORD m_cbCarry;
    BOOL m_bOwnsSource;

private:
    void Open();
    BOOL SizeBuffers();
    BOOL GrowToOneTargetBlock();
    BOOL AllocateBuffers();
    BOOL Refill();
    DWORD SourceToTarget(DWORD cbSource) const;
    DWORD TargetToSource(DWORD cbTarget) const;
};
