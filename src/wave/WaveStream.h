// The stream interface of the conversion pipeline: stages stacked on each
// other, each reading from the one below.
#pragma once

#include "platform/wintypes.h"

#define STREAM_CAN_READ 1
#define STREAM_CAN_WRITE 2
#define STREAM_CAN_SEEK 4

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2

// Where a seek from dwPos lands in a stream of cbLength bytes: clamped to
// the stream, and dwPos itself for an origin it does not know.
inline DWORD SeekWithin(DWORD dwPos, DWORD cbLength, LONG lOffset, int nOrigin)
{
    LONGLONG base;
    switch (nOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = dwPos; break;
    case STREAM_SEEK_END: base = cbLength; break;
    default: return dwPos;
    }
    LONGLONG target = base + lOffset;
    if (target < 0)
        target = 0;
    if (target > cbLength)
        target = cbLength;
    return (DWORD)target;
}

class CWaveStream
{
public:
    CWaveStream() : m_bOpen(0) {}
    virtual ~CWaveStream() {}
    virtual DWORD Read(void* pBuffer, DWORD cbWanted) { (void)pBuffer; (void)cbWanted; return 1; }
    virtual DWORD Write(const void* pBuffer, DWORD cbGiven) { (void)pBuffer; (void)cbGiven; return 1; }
    // Seek(0, STREAM_SEEK_CUR) tells the position without moving.
    virtual DWORD Seek(LONG lOffset, int nOrigin) { (void)lOffset; (void)nOrigin; return (DWORD)-1; }
    virtual BOOL IsEOF() { return TRUE; }
    virtual DWORD GetCaps() { return 0; }
    virtual BOOL IsOpen() { return m_bOpen; }
    virtual DWORD GetLength() { return 0; }

    LONG m_bOpen;

private:
    CWaveStream(const CWaveStream&) = delete;
    CWaveStream& operator=(const CWaveStream&) = delete;
};
