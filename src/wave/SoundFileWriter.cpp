#include "wave/SoundFileWriter.h"

#include "acm/FileFormats.h"

#include <strings.h>
#include <cstring>

BOOL CSoundFileWriter::Begin(const char* pszPath, const WAVEFORMATEX* pwfxOut)
{
    m_bSndFile = pwfxOut && IsFileFormatTag(pwfxOut->wFormatTag);
    return m_bSndFile ? m_sndFile.Begin(pszPath, pwfxOut) : m_wave.Begin(pszPath, pwfxOut);
}

void CSoundFileWriter::SetInfo(const char* pszId, const char* pszText)
{
    if (m_bSndFile)
        m_sndFile.SetInfo(pszId, pszText);
    else
        m_wave.SetInfo(pszId, pszText);
}

void CSoundFileWriter::SetFrameCount(DWORD dwFrames)
{
    if (!m_bSndFile)
        m_wave.SetFrameCount(dwFrames);
}

void CSoundFileWriter::SetTempo(double dBpm)
{
    if (m_bSndFile)
        m_sndFile.SetTempo(dBpm);
}

BOOL CSoundFileWriter::Write(const void* pData, DWORD cbData)
{
    return m_bSndFile ? m_sndFile.Write(pData, cbData) : m_wave.Write(pData, cbData);
}

BOOL CSoundFileWriter::Commit()
{
    return m_bSndFile ? m_sndFile.Commit() : m_wave.Commit();
}

void CSoundFileWriter::Abandon()
{
    m_sndFile.Abandon();
    m_wave.Abandon();
}

const char* CSoundFileWriter::GetError() const
{
    return m_bSndFile ? m_sndFile.GetError() : m_wave.GetError();
}

DWORD CSoundFileWriter::GetDataBytes() const
{
    return m_bSndFile ? m_sndFile.GetDataBytes() : m_wave.GetDataBytes();
}

const WAVEFORMATEX* CSoundFileWriter::GetInputFormat(const WAVEFORMATEX* pwfxOut, WAVEFORMATEX* pwfxScratch)
{
    if (!pwfxOut || !IsFileFormatTag(pwfxOut->wFormatTag))
        return pwfxOut;
    *pwfxScratch = CSndFileWriter::GetInputFormat(pwfxOut);
    return pwfxScratch;
}

int ContainerTagFromPath(const char* pszPath)
{
    const char* pszSlash = pszPath ? strrchr(pszPath, '/') : nullptr;
    const char* pszName = pszSlash ? pszSlash + 1 : pszPath;
    const char* pszDot = pszName ? strrchr(pszName, '.') : nullptr;
    if (!pszDot || pszDot == pszName)
        return -1;
    const char* pszExt = pszDot + 1;
    if (strcasecmp(pszExt, "wav") == 0 || strcasecmp(pszExt, "wave") == 0)
        return 0;
    if (strcasecmp(pszExt, "flac") == 0)
        return WAVE_FORMAT_FLAC;
    if (strcasecmp(pszExt, "ogg") == 0 || strcasecmp(pszExt, "oga") == 0)
        return WAVE_FORMAT_OGG_VORBIS;
    if (strcasecmp(pszExt, "opus") == 0)
        return WAVE_FORMAT_OPUS;
    return -1;
}
