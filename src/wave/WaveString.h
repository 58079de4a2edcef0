// The wave library's own growable string; also the type of device names.
#pragma once

#include "platform/wintypes.h"

class CWaveString
{
public:
    CWaveString();
    CWaveString(const char* psz);
    CWaveString(const CWaveString& other);
    ~CWaveString();

    CWaveString& operator=(const char* psz);
    CWaveString& operator=(const CWaveString& other);

    const char* c_str() const { return m_pszText; }
    operator const char*() const { return m_pszText; }
    int GetLength() const { return m_nLength; }
    bool IsEmpty() const { return m_nLength == 0; }

    CWaveString Left(int n) const;
    CWaveString Right(int n) const;
    CWaveString Mid(int nStart) const;
    CWaveString Mid(int nStart, int nCount) const;
    int ReverseFind(char ch) const;

    // Hands out at least n + 1 bytes for direct writing; ReleaseBuffer takes
    // the zero-terminated text written there as the new contents.
    char* GetBuffer(int n);
    void ReleaseBuffer();

private:
    void Assign(const char* p, int n);
    void Grow(int cbNeeded);

    char* m_pszText;
    int m_cbCapacity;
    int m_nLength;
    int m_nBufferState; // 0 normal, -1 while GetBuffer's buffer is out
};
