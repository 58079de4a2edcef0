// The bottom stage of a stream stack over a range of an open file, read
// with pread: nothing of the file is mapped, so a file that another program
// cuts short while we read it ends the stream instead of killing us, and
// only the bytes in flight take memory.
#pragma once

#include "wave/WaveStream.h"

class CFileStream : public CWaveStream
{
public:
    // The file descriptor stays the caller's; the stream reads cbLength
    // bytes from dwStart.
    CFileStream(int fd, DWORD dwStart, DWORD cbLength);
    DWORD Read(void* pBuffer, DWORD cbWanted) override;
    DWORD Write(const void* pBuffer, DWORD cbGiven) override;
    DWORD Seek(LONG lOffset, int nOrigin) override;
    BOOL IsEOF() override;
    DWORD GetCaps() override;
    DWORD GetLength() override;

    // TRUE once a read found fewer bytes than the range promised, or failed.
    BOOL IsCutShort() const { return m_bCutShort; }

private:
    int m_fd;
    DWORD m_dwStart;
    DWORD m_cbLength;
    DWORD m_dwPos;
    BOOL m_bCutShort;
};
