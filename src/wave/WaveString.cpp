#include "wave/WaveString.h"

#include <cstdlib>
#include <cstring>

CWaveString::CWaveString()
    : m_pszText((char*)std::calloc(16, 1)), m_cbCapacity(16), m_nLength(0), m_nBufferState(0)
{
}

CWaveString::CWaveString(const char* psz) : CWaveString()
{
    *this = psz;
}

CWaveString::CWaveString(const CWaveString& other) : CWaveString()
{
    Assign(other.m_pszText, other.m_nLength);
}

CWaveString::~CWaveString()
{
    std::free(m_pszText);
}

CWaveString& CWaveString::operator=(const char* psz)
{
    if (!psz)
        psz = "";
    Assign(psz, (int)std::strlen(psz));
    return *this;
}

CWaveString& CWaveString::operator=(const CWaveString& other)
{
    if (this != &other)
        Assign(other.m_pszText, other.m_nLength);
    return *this;
}

void CWaveString::Grow(int cbNeeded)
{
    if (cbNeeded <= m_cbCapacity)
        return;
    char* p = (char*)std::realloc(m_pszText, cbNeeded);
    if (!p)
        return;
    std::memset(p + m_cbCapacity, 0, cbNeeded - m_cbCapacity);
    m_pszText = p;
    m_cbCapacity = cbNeeded;
}

void CWaveString::Assign(const char* p, int n)
{
    // p may point into our own buffer (Mid of itself): copy before growing.
    char* copy = (char*)std::malloc(n + 1);
    if (!copy)
        return;
    std::memcpy(copy, p, n);
    copy[n] = 0;
    Grow(n + 1);
    if (m_cbCapacity >= n + 1) {
        std::memcpy(m_pszText, copy, n + 1);
        m_nLength = n;
    }
    std::free(copy);
}

CWaveString CWaveString::Left(int n) const
{
    return Mid(0, n);
}

CWaveString CWaveString::Right(int n) const
{
    if (n < 0)
        n = 0;
    if (n > m_nLength)
        n = m_nLength;
    return Mid(m_nLength - n, n);
}

CWaveString CWaveString::Mid(int nStart) const
{
    return Mid(nStart, m_nLength);
}

CWaveString CWaveString::Mid(int nStart, int nCount) const
{
    if (nStart < 0)
        nStart = 0;
    if (nCount < 0)
        nCount = 0;
    CWaveString result;
    if (nStart >= m_nLength)
        return result;
    if (nCount > m_nLength - nStart)
        nCount = m_nLength - nStart;
    result.Assign(m_pszText + nStart, nCount);
    return result;
}

int CWaveString::ReverseFind(char ch) const
{
    const char* p = std::strrchr(m_pszText, ch);
    return (p && ch) ? (int)(p - m_pszText) : -1;
}

char* CWaveString::GetBuffer(int n)
{
    if (n < 0)
        n = 0;
    Grow(n + 1);
    m_nBufferState = -1;
    return m_pszText;
}

void CWaveString::ReleaseBuffer()
{
    m_pszText[m_cbCapacity - 1] = 0;
    m_nLength = (int)std::strlen(m_pszText);
    m_nBufferState = 0;
    int cbTrim = m_nLength + 1 < 16 ? 16 : m_nLength + 1;
    if (cbTrim < m_cbCapacity) {
        char* p = (char*)std::realloc(m_pszText, cbTrim);
        if (p) {
            m_pszText = p;
            m_cbCapacity = cbTrim;
        }
    }
}
