#include "cli/WaveTool.h"

#include "acm/Acm.h"
#include "acm/AcmFormat.h"
#include "wave/BlockStream.h"
#include "wave/RiffStream.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Says why a file that is there is not a sound we can use.
std::string Diagnose(const BYTE* p, DWORD cb)
{
    if (cb < 12 || memcmp(p, "RIFF", 4) != 0 || memcmp(p + 8, "WAVE", 4) != 0)
        return "is not a wave file";
    return "is damaged: its \"fmt \" or \"data\" chunk is missing or runs past the end of the file";
}

DWORD ReadFactFrames(const CWave& wave, BOOL* pbFound)
{
    *pbFound = FALSE;
    if (!wave.m_pBlock || !wave.m_pBlock->m_pData)
        return 0;
    CMemoryBlock* pImage = new CMemoryBlock(wave.m_pBlock->m_pData, wave.m_pBlock->m_cbSize, FALSE, TRUE);
    CRiffStream riff(new CBlockStream(pImage, TRUE), TRUE);
    BYTE ab[4];
    if (!riff.Descend(MAKEFOURCC('W', 'A', 'V', 'E'), DESCEND_FORM) ||
        !riff.Descend(MAKEFOURCC('f', 'a', 'c', 't'), DESCEND_CHUNK) || riff.GetChunkSize() < 4 ||
        riff.Read(ab, 4) != 4)
        return 0;
    *pbFound = TRUE;
    return (DWORD)ab[0] | ((DWORD)ab[1] << 8) | ((DWORD)ab[2] << 16) | ((DWORD)ab[3] << 24);
}

WORD ExtraWord(const WAVEFORMATEX* pwfx, int nIndex)
{
    if (pwfx->cbSize < 2 * (nIndex + 1))
        return 0;
    const BYTE* p = reinterpret_cast<const BYTE*>(pwfx) + 18 + 2 * nIndex;
    return (WORD)(p[0] | (p[1] << 8));
}

// Frames of block codecs whose extra bytes give the samples per block; a
// partial last block is counted by its share.
DWORD BlockFrames(const CWave& wave, DWORD dwPerBlock)
{
    const WAVEFORMATEX* pwfx = wave.m_pFormat;
    ULONGLONG blocks = wave.m_cbData / pwfx->nBlockAlign;
    ULONGLONG frames = blocks * dwPerBlock;
    DWORD cbRest = wave.m_cbData % pwfx->nBlockAlign;
    if (cbRest)
        frames += (ULONGLONG)dwPerBlock * cbRest / pwfx->nBlockAlign;
    return frames > 0xFFFFFFFF ? 0xFFFFFFFF : (DWORD)frames;
}

} // namespace

BOOL LoadWaveFile(const char* pszPath, CWave& wave, std::string& strError)
{
    struct stat st;
    if (stat(pszPath, &st) != 0) {
        strError = std::string("cannot open \"") + pszPath + "\": " + strerror(errno);
        return FALSE;
    }
    if (!S_ISREG(st.st_mode) || st.st_size == 0 || st.st_size > 0xFFFFFFFFLL) {
        strError = std::string("\"") + pszPath + "\" " +
                   (!S_ISREG(st.st_mode) ? "is not a file" : st.st_size == 0 ? "is empty" : "is too large for a wave file");
        return FALSE;
    }
    CMappedFile* pFile = new CMappedFile(0, pszPath, FALSE, nullptr, TRUE, TRUE);
    if (!pFile->m_pData) {
        strError = std::string("cannot read \"") + pszPath + "\"";
        delete pFile;
        return FALSE;
    }
    if (!wave.LoadFromBlock(pFile, TRUE)) {
        strError = std::string("\"") + pszPath + "\" " + Diagnose(pFile->m_pData, pFile->m_cbSize);
        wave.Reset();
        return FALSE;
    }
    return TRUE;
}

DWORD CountFrames(const CWave& wave)
{
    BOOL bFact;
    DWORD dwFact = ReadFactFrames(wave, &bFact);
    const WAVEFORMATEX* pwfx = wave.m_pFormat;
    if (pwfx->wFormatTag != WAVE_FORMAT_PCM && bFact)
        return dwFact;
    if (!pwfx->nBlockAlign)
        return 0;
    switch (pwfx->wFormatTag) {
    case WAVE_FORMAT_IMA_ADPCM:
    case WAVE_FORMAT_ADPCM:
    case WAVE_FORMAT_GSM610:
        return BlockFrames(wave, ExtraWord(pwfx, 0));
    case WAVE_FORMAT_MPEGLAYER3:
        if (!pwfx->nAvgBytesPerSec)
            return 0;
        return (DWORD)((ULONGLONG)wave.m_cbData * pwfx->nSamplesPerSec / pwfx->nAvgBytesPerSec);
    default:
        return wave.m_cbData / pwfx->nBlockAlign;
    }
}

std::string FormatTagName(WORD wTag)
{
    if (wTag == WAVE_FORMAT_EXTENSIBLE)
        return "Extensible";
    ACMFORMATTAGDETAILS details = {};
    details.cbStruct = sizeof(details);
    details.dwFormatTag = wTag;
    if (acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG) != MMSYSERR_NOERROR)
        return "unknown";
    details.szFormatTag[ACMFORMATTAGDETAILS_FORMATTAG_CHARS - 1] = 0;
    return details.szFormatTag;
}
