// Hands out a source's audio in a target format, through as few conversion
// stages as the two formats need (none when they are equal).
#pragma once

#include "wave/WaveStream.h"

class CFormatConverter : public CWaveStream
{
public:
    CFormatConverter(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst, CWaveStream* pSource,
                     BOOL bOwnsSource);
    ~CFormatConverter() override;
    DWORD Read(void* pBuffer, DWORD cbWanted) override;
    DWORD Write(const void* pBuffer, DWORD cbGiven) override;
    DWORD Seek(LONG lOffset, int nOrigin) override;
    BOOL IsEOF() override;
    DWORD GetCaps() override;
    DWORD GetLength() override;

    // The number of stages built (0 for pass-through), for tests and tools.
    int GetStageCount() const { return m_nStages; }

    CWaveStream* m_pLast;
    BOOL m_bOwnsLast;

private:
    BOOL AddStage(WAVEFORMATEX*& pwfxCurrent, const WAVEFORMATEX* pwfxNew, CWaveStream* pSource,
                  BOOL bOwnsSource);

    int m_nStages;
};
