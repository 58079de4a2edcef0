// Sound files other than WAV (FLAC, Ogg Vorbis, Opus, AIFF/AIFC, CAF and
// bare MP3), decoded by libsndfile. The file's bytes come through a stream
// below (a file read with pread, a data block), so tests and fuzzers need no
// files; the stage above reads PCM at the file's own rate and channels, and
// a CFormatConverter takes it on from there like any other wave data.
//
// Only the kinds listed here are handed to libsndfile, each recognised by
// its first bytes: a file that is none of them never reaches its parsers.
#pragma once

#include "wave/WaveStream.h"

#include <string>

#define SOUNDFILE_NONE 0
#define SOUNDFILE_FLAC 1
#define SOUNDFILE_OGG 2 // Vorbis or Opus inside
#define SOUNDFILE_AIFF 3
#define SOUNDFILE_CAF 4
#define SOUNDFILE_MP3 5

// Which kind the first cbHead bytes of a file begin, SOUNDFILE_NONE when
// none (a RIFF/WAVE image is none: the wave library reads those itself).
int SniffSoundFile(const void* pHead, DWORD cbHead);

// What a file holds, as the preview and the tool show it.
struct SoundFileInfo
{
    std::string strFormat;  // "FLAC", "Ogg Vorbis", "Opus", "AIFF", "AIFC", "CAF", "MP3"
    DWORD dwRate = 0;
    WORD wChannels = 0;
    WORD wBits = 0;         // of a lossless file; 0 for the lossy codecs
    ULONGLONG nFrames = 0;
    std::string strTitle, strArtist, strSoftware, strComment, strDate;
};

class CSndFileStream : public CWaveStream
{
public:
    // wBits (16 or 24) is the PCM this stage delivers; 0 takes 24 for a
    // lossless file of more than 16 bits and 16 for anything else.
    CSndFileStream(CWaveStream* pSource, BOOL bOwnsSource, WORD wBits = 16);
    ~CSndFileStream() override;

    DWORD Read(void* pBuffer, DWORD cbWanted) override;
    DWORD Write(const void* pBuffer, DWORD cbGiven) override;
    DWORD Seek(LONG lOffset, int nOrigin) override;
    BOOL IsEOF() override;
    DWORD GetCaps() override;
    DWORD GetLength() override;

    // The PCM that Read delivers (valid when open).
    const WAVEFORMATEX* GetFormat() const { return &m_wfx; }
    const SoundFileInfo& GetInfo() const { return m_info; }
    // Why the file did not open, or why decoding stopped early: words that
    // follow the file's name ("is damaged: ...").
    const std::string& GetError() const { return m_strError; }
    // TRUE once decoding failed part-way: what came is not the whole sound.
    BOOL IsDamaged() const { return m_bDamaged; }

    // For libsndfile's callbacks.
    CWaveStream* Source() const { return m_pSource; }

private:
    BOOL Open(WORD wBits);
    void ReadInfo(int nFormat);
    // Whole frames decoded into pOut; their bytes.
    DWORD ReadFrames(BYTE* pOut, DWORD nFrames);

    CWaveStream* m_pSource;
    BOOL m_bOwnsSource;
    void* m_pFile; // SNDFILE*
    WAVEFORMATEX m_wfx;
    SoundFileInfo m_info;
    ULONGLONG m_nPos; // frames decoded
    BYTE m_abPartial[8 * 3]; // a frame a read ended inside (8 channels of 24 bits at most)
    DWORD m_cbPartial, m_dwPartialPos;
    std::string m_strError;
    BOOL m_bDamaged;
};
