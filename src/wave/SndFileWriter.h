// Writes FLAC, Ogg Vorbis and Opus files through libsndfile, from 16- or
// 24-bit PCM, with the title, the software and the other texts as the
// file's tags. Like the wave writer it writes a temporary beside the target
// and renames it over the target only once the file is complete, so a
// failed write leaves the old file as it was.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <utility>
#include <vector>

class CSndFileWriter
{
public:
    CSndFileWriter();
    ~CSndFileWriter(); // an unfinished file is removed, the target left alone

    // pwfxOut is a file-format record (FileFormats.h); the data then comes
    // as the PCM GetInputFormat names.
    BOOL Begin(const char* pszPath, const WAVEFORMATEX* pwfxOut);
    // The INFO ids the wave writer takes; those with a tag here are kept
    // (INAM title, IART artist, ICMT comment, ICRD date, ICOP copyright,
    // IGNR genre, IPRD album). The software is always this program.
    void SetInfo(const char* pszId, const char* pszText);
    // The tempo, written where the format has a tag for it (FLAC's BPM).
    void SetTempo(double dBpm);
    BOOL Write(const void* pData, DWORD cbData);
    BOOL Commit();
    void Abandon();

    const char* GetError() const { return m_strError.c_str(); }
    DWORD GetDataBytes() const { return m_cbData; }

    // The PCM a file of pwfxOut is written from: 16 bits, or 24 for a
    // 24-bit FLAC, at its rate and channels.
    static WAVEFORMATEX GetInputFormat(const WAVEFORMATEX* pwfxOut);

private:
    BOOL Fail(const std::string& strWhat, const std::string& strReason);
    BOOL OpenEncoder();
    BOOL AddTempo();

    std::string m_strPath;
    std::string m_strTarget;
    std::string m_strTempPath;
    int m_fd;
    void* m_pFile; // SNDFILE*, opened at the first write so the tags go first
    std::vector<BYTE> m_format;
    WAVEFORMATEX m_wfxIn;
    std::vector<std::pair<int, std::string>> m_texts;
    double m_dBpm;
    std::vector<BYTE> m_pending; // the start of a frame a piece ended in
    DWORD m_cbData;
    std::string m_strError;
    BOOL m_bReplacing;
    unsigned m_nMode; // the old file's, or what the umask gives a new one
};
