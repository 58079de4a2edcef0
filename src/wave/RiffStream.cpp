#include "wave/RiffStream.h"

#include "wave/RiffChunks.h"

namespace {

const FOURCC kFourccRiff = MAKEFOURCC('R', 'I', 'F', 'F');
const FOURCC kFourccList = MAKEFOURCC('L', 'I', 'S', 'T');

} // namespace

CRiffStream::CRiffStream(CWaveStream* pSource, BOOL bOwnsSource) : m_pSource(pSource), m_bOwnsSource(bOwnsSource)
{
    const DWORD dwNeeded = STREAM_CAN_READ | STREAM_CAN_SEEK;
    m_bOpen = (pSource && (pSource->GetCaps() & dwNeeded) == dwNeeded) ? 1 : 0;
}

CRiffStream::~CRiffStream()
{
    while (m_lstChunks.GetCount())
        delete static_cast<ChunkFrame*>(m_lstChunks.RemoveTail());
    if (m_bOwnsSource)
        delete m_pSource;
}

ChunkFrame* CRiffStream::Top() const
{
    CPointerNode* pNode = m_lstChunks.GetTailNode();
    return pNode ? static_cast<ChunkFrame*>(pNode->pData) : nullptr;
}

BOOL CRiffStream::ReadDword(DWORD* pdw)
{
    BYTE ab[4];
    if (m_pSource->Read(ab, 4) != 4)
        return FALSE;
    *pdw = (DWORD)ab[0] | ((DWORD)ab[1] << 8) | ((DWORD)ab[2] << 16) | ((DWORD)ab[3] << 24);
    return TRUE;
}

void CRiffStream::Push(LONG nType, DWORD dwStart, DWORD cbSize)
{
    m_lstChunks.AddTail(new ChunkFrame{nType, dwStart, cbSize});
}

BOOL CRiffStream::Descend(FOURCC fccId, int nKind)
{
    if (!m_bOpen)
        return FALSE;
    if (nKind == DESCEND_FORM)
        return DescendForm(fccId);
    if (nKind == DESCEND_CHUNK || nKind == DESCEND_LIST)
        return DescendInside(fccId, nKind);
    return FALSE;
}

BOOL CRiffStream::DescendForm(FOURCC fccId)
{
    if (m_lstChunks.GetCount())
        return FALSE;
    DWORD dwId, cbSize, dwType;
    m_pSource->Seek(0, STREAM_SEEK_SET);
    if (!ReadDword(&dwId) || dwId != kFourccRiff || !ReadDword(&cbSize))
        return FALSE;
    if (!ReadDword(&dwType) || dwType != fccId)
        return FALSE;
    Push(CHUNK_FORM, 8, cbSize);
    return TRUE;
}

// Searches the current form or LIST from its first sub-chunk, so chunks are
// found in any order and wherever the source stood before.
BOOL CRiffStream::DescendInside(FOURCC fccId, int nKind)
{
    ChunkFrame* pParent = Top();
    if (!pParent || pParent->nType == CHUNK_PLAIN)
        return FALSE;
    DWORD dwType;
    m_pSource->Seek((LONG)pParent->dwStart, STREAM_SEEK_SET);
    if (!ReadDword(&dwType))
        return FALSE;
    const FOURCC fccHeader = nKind == DESCEND_LIST ? kFourccList : fccId;
    const ULONGLONG end = (ULONGLONG)pParent->dwStart + pParent->cbSize;
    ULONGLONG pos = (ULONGLONG)pParent->dwStart + 4;
    while (pos < end) {
        DWORD dwId, cbSize;
        if (m_pSource->IsEOF() || !ReadDword(&dwId) || !ReadDword(&cbSize))
            return FALSE;
        const DWORD dwDataStart = (DWORD)pos + 8;
        if (dwId == fccHeader) {
            BOOL bMatch = TRUE;
            if (nKind == DESCEND_LIST)
                bMatch = ReadDword(&dwType) && dwType == fccId;
            if (m_pSource->IsEOF())
                return FALSE;
            if (bMatch) {
                Push(nKind == DESCEND_LIST ? CHUNK_LIST : CHUNK_PLAIN, dwDataStart, cbSize);
                return TRUE;
            }
        }
        pos = (ULONGLONG)dwDataStart + RiffPaddedSize(cbSize);
        if (pos >= end)
            return FALSE;
        // A position beyond 2 GB cannot be inside any image this reader is given.
        if (pos > 0x7FFFFFFF)
            return FALSE;
        m_pSource->Seek((LONG)pos, STREAM_SEEK_SET);
    }
    return FALSE;
}

BOOL CRiffStream::Ascend()
{
    if (!m_bOpen || !m_lstChunks.GetCount())
        return FALSE;
    delete static_cast<ChunkFrame*>(m_lstChunks.RemoveTail());
    ChunkFrame* pTop = Top();
    m_pSource->Seek(pTop ? (LONG)pTop->dwStart : 0, STREAM_SEEK_SET);
    return TRUE;
}

DWORD CRiffStream::GetChunkSize()
{
    ChunkFrame* pTop = Top();
    return pTop ? pTop->cbSize : 0;
}

DWORD CRiffStream::Read(void* pBuffer, DWORD cbWanted)
{
    return m_bOpen ? m_pSource->Read(pBuffer, cbWanted) : 0;
}

DWORD CRiffStream::Write(const void* pBuffer, DWORD cbGiven)
{
    (void)pBuffer;
    (void)cbGiven;
    return 1;
}

DWORD CRiffStream::Seek(LONG lOffset, int nOrigin)
{
    return m_bOpen ? m_pSource->Seek(lOffset, nOrigin) : 0;
}

BOOL CRiffStream::IsEOF()
{
    return m_bOpen ? m_pSource->IsEOF() : 0;
}

DWORD CRiffStream::GetCaps()
{
    return 5;
}

DWORD CRiffStream::GetLength()
{
    return m_bOpen ? m_pSource->GetLength() : 0;
}
