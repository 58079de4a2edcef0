#include "wave/FileStream.h"

#include <cerrno>
#include <unistd.h>

CFileStream::CFileStream(int fd, DWORD dwStart, DWORD cbLength)
    : m_fd(fd), m_dwStart(dwStart), m_cbLength(cbLength), m_dwPos(0), m_bCutShort(FALSE)
{
    m_bOpen = fd >= 0 ? 1 : 0;
}

DWORD CFileStream::Read(void* pBuffer, DWORD cbWanted)
{
    if (!m_bOpen || m_dwPos >= m_cbLength)
        return 0;
    DWORD cbLeft = m_cbLength - m_dwPos;
    DWORD cb = cbWanted < cbLeft ? cbWanted : cbLeft;
    DWORD cbDone = 0;
    while (cbDone < cb) {
        ssize_t n = pread(m_fd, (BYTE*)pBuffer + cbDone, cb - cbDone, (off_t)m_dwStart + m_dwPos + cbDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The rest of the range is gone: what is left of the stream ends here.
            m_bCutShort = TRUE;
            m_dwPos = m_cbLength;
            return cbDone;
        }
        cbDone += (DWORD)n;
    }
    m_dwPos += cbDone;
    return cbDone;
}

DWORD CFileStream::Write(const void* pBuffer, DWORD cbGiven)
{
    (void)pBuffer;
    (void)cbGiven;
    return 0;
}

DWORD CFileStream::Seek(LONG lOffset, int nOrigin)
{
    LONGLONG base;
    switch (nOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = m_dwPos; break;
    case STREAM_SEEK_END: base = m_cbLength; break;
    default: return m_dwPos;
    }
    LONGLONG target = base + lOffset;
    if (target < 0)
        target = 0;
    if (target > m_cbLength)
        target = m_cbLength;
    m_dwPos = (DWORD)target;
    return m_dwPos;
}

BOOL CFileStream::IsEOF()
{
    return m_dwPos >= m_cbLength;
}

DWORD CFileStream::GetCaps()
{
    return STREAM_CAN_READ | STREAM_CAN_SEEK;
}

DWORD CFileStream::GetLength()
{
    return m_cbLength;
}
