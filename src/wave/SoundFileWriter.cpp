#include "wave/SoundFileWriter.h"

#include "platform/acm/FileFormats.h"
#include "wave/WaveFormat.h"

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

const char* ContainerExtension(const WAVEFORMATEX* pwfx)
{
    switch (pwfx ? pwfx->wFormatTag : 0) {
    case WAVE_FORMAT_FLAC: return ".flac";
    case WAVE_FORMAT_OGG_VORBIS: return ".ogg";
    case WAVE_FORMAT_OPUS: return ".opus";
    default: return ".wav";
    }
}

std::vector<BYTE> PickOutputFormat(const char* pszPath, const WAVEFORMATEX* pwfxChosen,
                                   const WAVEFORMATEX* pwfxDefault, std::string& strError)
{
    int nAsked = ContainerTagFromPath(pszPath);
    if (pwfxChosen) {
        int nChosen = IsFileFormatTag(pwfxChosen->wFormatTag) ? pwfxChosen->wFormatTag : 0;
        if (nAsked >= 0 && nAsked != nChosen) {
            std::string strExt = strrchr(pszPath, '.');
            strError = "The name ends in \"" + strExt + "\", but the format chosen under Options writes a \"" +
                       ContainerExtension(pwfxChosen) + "\" file. Change the name or the format.";
            return {};
        }
        const BYTE* p = reinterpret_cast<const BYTE*>(pwfxChosen);
        return std::vector<BYTE>(p, p + GetWaveFormatSize(pwfxChosen));
    }
    if (nAsked > 0) {
        WORD wSetting = nAsked == WAVE_FORMAT_FLAC ? 16 : nAsked == WAVE_FORMAT_OGG_VORBIS ? VORBIS_QUALITY_DEFAULT : 0;
        return MakeFileFormat((WORD)nAsked, pwfxDefault->nSamplesPerSec, pwfxDefault->nChannels, wSetting);
    }
    const BYTE* p = reinterpret_cast<const BYTE*>(pwfxDefault);
    return std::vector<BYTE>(p, p + GetWaveFormatSize(pwfxDefault));
}
