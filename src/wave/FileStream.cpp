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
    m_dwPos = SeekWithin(m_dwPos, m_cbLength, lOffset, nOrigin);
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
