// Writes a wave file: "fmt " with its extra bytes, "fact" for compressed
// data, "data", then a LIST "INFO" naming this program and any texts given.
// Everything goes to a temporary file beside the target, which replaces the
// target only once it is complete, so a failed write leaves the old file.
#pragma once

#include "wave/SafeReplace.h"
#include "wave/WaveString.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class CWaveWriter
{
public:
    CWaveWriter();
    ~CWaveWriter(); // an unfinished file is removed, the target left alone

    BOOL Begin(const char* pszPath, const WAVEFORMATEX* pwfx);
    // A four-letter INFO id and its text; ISFT is always written.
    void SetInfo(const char* pszId, const char* pszText);
    // Sample frames for the "fact" chunk; without it the count is estimated
    // from the data bytes and the byte rate.
    void SetFrameCount(DWORD dwFrames);
    BOOL Write(const void* pData, DWORD cbData);
    BOOL Commit();
    void Abandon();

    // Why the last call failed, in words a user can act on.
    const char* GetError() const { return m_strError.c_str(); }
    DWORD GetDataBytes() const { return m_cbData; }

private:
    BOOL Fail(const char* pszWhat);
    BOOL WriteBytes(const void* p, size_t cb);
    BOOL WriteHeader();
    BOOL WriteInfoList();
    BOOL PatchSizes();
    DWORD FrameCount() const;

    std::string m_strPath;
    CSafeReplace m_replace;
    FILE* m_pFile; // over a copy of the replace's descriptor
    std::vector<BYTE> m_format;
    std::vector<std::pair<std::string, std::string>> m_info;
    DWORD m_cbData;
    DWORD m_dwFrames;
    BOOL m_bFrameCountSet;
    long m_lFactOffset;    // where the fact chunk's count lies, -1 for PCM
    long m_lDataOffset;    // where the data chunk's size field lies
    std::string m_strError;
};
