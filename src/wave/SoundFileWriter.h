// The one writer that Export, render and convert use: a wave file through
// the wave writer, FLAC, Ogg Vorbis and Opus through libsndfile, chosen by
// the output format's tag. Both keep the old file until the new one is whole.
#pragma once

#include "wave/SndFileWriter.h"
#include "wave/WaveWriter.h"

class CSoundFileWriter
{
public:
    BOOL Begin(const char* pszPath, const WAVEFORMATEX* pwfxOut);
    void SetInfo(const char* pszId, const char* pszText);
    // Frames of a wave file's "fact" chunk; the other files count their own.
    void SetFrameCount(DWORD dwFrames);
    // Kept where the format has a tag for it.
    void SetTempo(double dBpm);
    // Data in GetInputFormat's format.
    BOOL Write(const void* pData, DWORD cbData);
    BOOL Commit();
    void Abandon();
    const char* GetError() const;
    DWORD GetDataBytes() const;

    // What the data is given in: pwfxOut itself for a wave file, PCM for the
    // others. The result points into pwfxOut or into *pwfxScratch.
    static const WAVEFORMATEX* GetInputFormat(const WAVEFORMATEX* pwfxOut, WAVEFORMATEX* pwfxScratch);

private:
    BOOL m_bSndFile = FALSE;
    CWaveWriter m_wave;
    CSndFileWriter m_sndFile;
};

// The output format a file name's extension asks for: 0 for ".wav", the
// file-format tag for ".flac", ".ogg", ".oga" and ".opus"; -1 for any other
// extension or none.
int ContainerTagFromPath(const char* pszPath);

// ".wav", ".flac", ".ogg" or ".opus": the extension for files of pwfx.
const char* ContainerExtension(const WAVEFORMATEX* pwfx);

// The format an export to pszPath is written in: pwfxChosen when the user
// chose one (NULL when not), else what the extension asks for (FLAC 16-bit,
// Ogg Vorbis at its default quality, Opus) at pwfxDefault's rate and
// channels, else pwfxDefault. Empty, with strError saying so, when the
// chosen format and the extension disagree: the file would not be what
// its name says.
std::vector<BYTE> PickOutputFormat(const char* pszPath, const WAVEFORMATEX* pwfxChosen,
                                   const WAVEFORMATEX* pwfxDefault, std::string& strError);
