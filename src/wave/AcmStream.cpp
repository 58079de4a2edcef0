#include "wave/AcmStream.h"

#include "platform/kernel/Kernel.h"
#include "wave/WaveFormat.h"

#include <cstring>

namespace {

// A quarter second of 8 channels of 32-bit samples at 192 kHz.
const DWORD kMaxSrcBuffer = 192000 * 8 * 4 / 4;
// Far more output than any real pair makes from that; beyond it the
// formats are nonsense and the stage stays closed.
const DWORD kMaxDstBuffer = 16 * 1024 * 1024;

} // namespace

CAcmStream::CAcmStream(const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst, CWaveStream* pSource,
                       BOOL bOwnsSource)
    : m_bActive(0), m_pSrcFormat(CopyWaveFormat(pwfxSrc)), m_pDstFormat(CopyWaveFormat(pwfxDst)),
      m_pSource(pSource), m_hStream(nullptr), m_cbSrcBuffer(0), m_cbDstBuffer(0), m_header(), m_dwOutPos(0),
      m_pCarry(nullptr), m_cbCarry(0), m_bOwnsSource(bOwnsSource)
{
    m_bOpen = 0;
    if (m_pSrcFormat && m_pDstFormat && m_pSource)
        Open();
}

void CAcmStream::Open()
{
    if (acmStreamOpen(&m_hStream, nullptr, m_pSrcFormat, m_pDstFormat, nullptr, 0, 0,
                      ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR) {
        m_hStream = nullptr;
        return;
    }
    if (!SizeBuffers() || !AllocateBuffers())
        return;
    if (acmStreamPrepareHeader(m_hStream, &m_header, 0) == MMSYSERR_NOERROR) {
        m_dwOutPos = 0;
        m_bOpen = 1;
        m_bActive = 1;
    }
}

// A quarter second of source, but never less than one whole block: a codec
// whose blocks are longer would otherwise never be given one. The byte rate
// comes from the file, so a damaged one must not make us ask for a gigabyte.
BOOL CAcmStream::SizeBuffers()
{
    m_cbSrcBuffer = m_pSrcFormat->nAvgBytesPerSec >> 2;
    if (m_cbSrcBuffer > kMaxSrcBuffer)
        m_cbSrcBuffer = kMaxSrcBuffer;
    if (m_cbSrcBuffer < m_pSrcFormat->nBlockAlign)
        m_cbSrcBuffer = m_pSrcFormat->nBlockAlign;
    if (!GrowToOneTargetBlock() || m_cbSrcBuffer == 0)
        return FALSE;
    return acmStreamSize(m_hStream, m_cbSrcBuffer, &m_cbDstBuffer, ACM_STREAMSIZEF_SOURCE) == MMSYSERR_NOERROR &&
           m_cbDstBuffer != 0 && m_cbDstBuffer <= kMaxDstBuffer;
}

// The same holds on the other side: an encoder whose blocks take more than
// the buffer holds (IMA ADPCM in 1024-byte blocks at 8 kHz) would never be
// given enough for one. FALSE when one block needs more than we allow.
BOOL CAcmStream::GrowToOneTargetBlock()
{
    DWORD cbForBlock = 0;
    if (!m_pDstFormat->nBlockAlign ||
        acmStreamSize(m_hStream, m_pDstFormat->nBlockAlign, &cbForBlock, ACM_STREAMSIZEF_DESTINATION) !=
            MMSYSERR_NOERROR)
        return TRUE;
    DWORD dwAlign = m_pSrcFormat->nBlockAlign ? m_pSrcFormat->nBlockAlign : 1;
    ULONGLONG cbWhole = ((ULONGLONG)cbForBlock + dwAlign - 1) / dwAlign * dwAlign;
    if (cbWhole > kMaxDstBuffer)
        return FALSE;
    if (cbWhole > m_cbSrcBuffer)
        m_cbSrcBuffer = (DWORD)cbWhole;
    return TRUE;
}

BOOL CAcmStream::AllocateBuffers()
{
    memset(&m_header, 0, sizeof(m_header));
    m_header.cbStruct = sizeof(ACMSTREAMHEADER);
    m_header.pbSrc = (BYTE*)GlobalAlloc(GMEM_FIXED, m_cbSrcBuffer);
    m_header.cbSrcLength = m_cbSrcBuffer;
    m_header.pbDst = (BYTE*)GlobalAlloc(GMEM_FIXED, m_cbDstBuffer);
    m_header.cbDstLength = m_cbDstBuffer;
    m_pCarry = (BYTE*)GlobalAlloc(GMEM_FIXED, m_cbSrcBuffer);
    m_cbCarry = 0;
    return m_header.pbSrc && m_header.pbDst && m_pCarry;
}

CAcmStream::~CAcmStream()
{
    if (m_header.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) {
        m_header.cbSrcLength = m_cbSrcBuffer;
        m_header.cbDstLength = m_cbDstBuffer;
        acmStreamUnprepareHeader(m_hStream, &m_header, 0);
    }
    GlobalFree(m_pCarry);
    GlobalFree(m_header.pbSrc);
    GlobalFree(m_header.pbDst);
    memset(&m_header, 0, sizeof(m_header));
    if (m_hStream)
        acmStreamClose(m_hStream, 0);
    delete[] reinterpret_cast<BYTE*>(m_pSrcFormat);
    delete[] reinterpret_cast<BYTE*>(m_pDstFormat);
    m_bActive = 0;
    if (m_bOwnsSource)
        delete m_pSource;
}

// Converts the next chunk: the carried input first, then whole source blocks
// behind it; once the source has ended, the rest as the final piece. FALSE
// when nothing moved at all, so a source that stalls cannot spin the reader.
BOOL CAcmStream::Refill()
{
    DWORD dwAlign = m_pSrcFormat->nBlockAlign ? m_pSrcFormat->nBlockAlign : 1;
    DWORD cbWant = m_cbSrcBuffer - m_cbSrcBuffer % dwAlign;
    if (m_cbCarry)
        memmove(m_header.pbSrc, m_pCarry, m_cbCarry);
    DWORD cbRead = m_cbCarry < cbWant ? m_pSource->Read(m_header.pbSrc + m_cbCarry, cbWant - m_cbCarry) : 0;
    m_header.cbSrcLength = cbRead + m_cbCarry;
    m_header.cbSrcLengthUsed = 0;
    m_header.cbDstLengthUsed = 0;
    m_header.cbDstLength = m_cbDstBuffer;
    DWORD fdwConvert = m_pSource->IsEOF() ? 0 : ACM_STREAMCONVERTF_BLOCKALIGN;
    if (acmStreamConvert(m_hStream, &m_header, fdwConvert) != MMSYSERR_NOERROR) {
        m_header.cbSrcLengthUsed = 0;
        m_header.cbDstLengthUsed = 0;
    }
    if (m_header.cbSrcLengthUsed > m_header.cbSrcLength)
        m_header.cbSrcLengthUsed = m_header.cbSrcLength;
    if (m_header.cbDstLengthUsed > m_header.cbDstLength)
        m_header.cbDstLengthUsed = m_header.cbDstLength;
    m_cbCarry = m_header.cbSrcLength - m_header.cbSrcLengthUsed;
    if (m_cbCarry)
        memcpy(m_pCarry, m_header.pbSrc + m_header.cbSrcLengthUsed, m_cbCarry);
    m_dwOutPos = 0;
    return cbRead || m_header.cbSrcLengthUsed || m_header.cbDstLengthUsed;
}

DWORD CAcmStream::Read(void* pBuffer, DWORD cbWanted)
{
    if (m_bActive != 1)
        return 0;
    BYTE* pOut = (BYTE*)pBuffer;
    DWORD cbDone = 0;
    while (cbDone < cbWanted) {
        if (m_pSource->IsEOF() && m_dwOutPos >= m_header.cbDstLengthUsed)
            break;
        if (m_dwOutPos >= m_header.cbDstLengthUsed || m_header.cbDstLengthUsed == 0) {
            if (!Refill())
                break;
        }
        DWORD cbReady = m_header.cbDstLengthUsed - m_dwOutPos;
        DWORD cb = cbWanted - cbDone < cbReady ? cbWanted - cbDone : cbReady;
        memcpy(pOut + cbDone, m_header.pbDst + m_dwOutPos, cb);
        m_dwOutPos += cb;
        cbDone += cb;
    }
    return cbDone;
}

DWORD CAcmStream::Write(const void* pBuffer, DWORD cbGiven)
{
    (void)pBuffer;
    (void)cbGiven;
    return 1;
}

BOOL CAcmStream::IsEOF()
{
    if (!m_pSource || !m_bOpen || !m_bActive)
        return TRUE;
    return m_pSource->IsEOF() && m_dwOutPos >= m_header.cbDstLengthUsed;
}

DWORD CAcmStream::GetCaps()
{
    return 5;
}

DWORD CAcmStream::SourceToTarget(DWORD cbSource) const
{
    if (!m_pSrcFormat->nAvgBytesPerSec)
        return 0;
    return (DWORD)((ULONGLONG)cbSource * m_pDstFormat->nAvgBytesPerSec / m_pSrcFormat->nAvgBytesPerSec);
}

DWORD CAcmStream::TargetToSource(DWORD cbTarget) const
{
    if (!m_pDstFormat->nAvgBytesPerSec)
        return 0;
    return (DWORD)((ULONGLONG)cbTarget * m_pSrcFormat->nAvgBytesPerSec / m_pDstFormat->nAvgBytesPerSec);
}

DWORD CAcmStream::GetLength()
{
    if (!m_bActive || !m_bOpen)
        return 0;
    return SourceToTarget(m_pSource->GetLength());
}

DWORD CAcmStream::Seek(LONG lOffset, int nOrigin)
{
    if (!m_pSource || !m_bOpen)
        return 0;
    const LONGLONG cbLength = GetLength();
    LONGLONG target;
    switch (nOrigin) {
    case STREAM_SEEK_SET: target = lOffset; break;
    case STREAM_SEEK_CUR:
        target = (LONGLONG)SourceToTarget(m_pSource->Seek(0, STREAM_SEEK_CUR));
        if (lOffset == 0)
            return (DWORD)target;
        target += lOffset;
        break;
    case STREAM_SEEK_END: target = cbLength + lOffset; break;
    default: return SourceToTarget(m_pSource->Seek(0, STREAM_SEEK_CUR));
    }
    if (target < 0)
        target = 0;
    if (target > cbLength)
        target = cbLength;
    DWORD dwAlign = m_pSrcFormat->nBlockAlign ? m_pSrcFormat->nBlockAlign : 1;
    DWORD dwSource = TargetToSource((DWORD)target);
    dwSource -= dwSource % dwAlign;
    return SourceToTarget(m_pSource->Seek((LONG)dwSource, STREAM_SEEK_SET));
}
