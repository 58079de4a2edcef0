#include "wave/FormatConverter.h"

#include "wave/AcmStream.h"
#include "wave/WaveFormat.h"

namespace {

// 16-bit PCM at any rate: a 96 kHz source keeps its real rate.
WAVEFORMATEX Pcm16(DWORD dwRate, WORD wChannels)
{
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, dwRate, 16, wChannels);
    return wfx;
}

// The shaping stage: 16 bits at the target's rate and channel count, before
// a codec that needs them or a final stage that changes only the layout.
BOOL NeedsShaping(const WAVEFORMATEX* pwfxCur, const WAVEFORMATEX* pwfxDst)
{
    if (pwfxDst->wFormatTag != WAVE_FORMAT_PCM && pwfxDst->nSamplesPerSec != pwfxCur->nSamplesPerSec)
        return TRUE;
    return pwfxCur->wBitsPerSample != 16 || pwfxCur->nChannels != pwfxDst->nChannels;
}

} // namespace

CFormatConverter::CFormatConverter(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst, CWaveStream* pSource,
                                   BOOL bOwnsSource)
    : m_pLast(pSource), m_bOwnsLast(bOwnsSource), m_nStages(0)
{
    if (!pwfxSrc || !pwfxDst)
        return;
    if (IsSameWaveFormat(pwfxSrc, pwfxDst)) {
        m_bOpen = 1;
        return;
    }
    WAVEFORMATEX* pwfxCur = CopyWaveFormat(pwfxSrc);
    BOOL bOk = TRUE;
    if (pwfxCur->wFormatTag != WAVE_FORMAT_PCM) {
        WAVEFORMATEX wfx = Pcm16(pwfxCur->nSamplesPerSec, pwfxCur->nChannels);
        bOk = AddStage(pwfxCur, &wfx, pSource, bOwnsSource);
    }
    if (bOk && NeedsShaping(pwfxCur, pwfxDst)) {
        WAVEFORMATEX wfx = Pcm16(pwfxDst->nSamplesPerSec, pwfxDst->nChannels);
        bOk = AddStage(pwfxCur, &wfx, pSource, bOwnsSource);
    }
    if (bOk && !IsSameWaveFormat(pwfxCur, pwfxDst))
        bOk = AddStage(pwfxCur, pwfxDst, pSource, bOwnsSource);
    delete[] reinterpret_cast<BYTE*>(pwfxCur);
    if (!bOk)
        return;
    m_bOwnsLast = m_nStages ? TRUE : bOwnsSource;
    m_bOpen = 1;
}

// A stage over m_pLast; it owns what is below unless that is the caller's
// source lent without ownership. A stage that cannot open closes the
// converter, which still owns the stage so it is released.
BOOL CFormatConverter::AddStage(WAVEFORMATEX*& pwfxCurrent, const WAVEFORMATEX* pwfxNew, CWaveStream* pSource,
                                BOOL bOwnsSource)
{
    BOOL bOwnsBelow = (m_pLast == pSource) ? bOwnsSource : TRUE;
    CAcmStream* pStage = new CAcmStream(pwfxCurrent, pwfxNew, m_pLast, bOwnsBelow);
    m_pLast = pStage;
    m_nStages++;
    delete[] reinterpret_cast<BYTE*>(pwfxCurrent);
    pwfxCurrent = CopyWaveFormat(pwfxNew);
    if (!pStage->IsOpen()) {
        m_bOwnsLast = TRUE;
        return FALSE;
    }
    return TRUE;
}

CFormatConverter::~CFormatConverter()
{
    if (m_bOwnsLast && m_pLast)
        delete m_pLast;
}

DWORD CFormatConverter::Read(void* pBuffer, DWORD cbWanted)
{
    return m_pLast ? m_pLast->Read(pBuffer, cbWanted) : 0;
}

DWORD CFormatConverter::Write(const void* pBuffer, DWORD cbGiven)
{
    (void)pBuffer;
    (void)cbGiven;
    return 1;
}

DWORD CFormatConverter::Seek(LONG lOffset, int nOrigin)
{
    return m_pLast ? m_pLast->Seek(lOffset, nOrigin) : 0;
}

BOOL CFormatConverter::IsEOF()
{
    return m_pLast ? m_pLast->IsEOF() : TRUE;
}

DWORD CFormatConverter::GetCaps()
{
    return 5;
}

DWORD CFormatConverter::GetLength()
{
    return m_pLast ? m_pLast->GetLength() : 0;
}
