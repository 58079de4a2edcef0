#include "cli/WaveTool.h"

#include "platform/acm/Acm.h"
#include "platform/acm/AcmFormat.h"
#include "wave/RiffStream.h"
#include "wave/WaveFormat.h"

#include <algorithm>
#include <memory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

CWaveInput::CWaveInput()
    : m_wave(1, nullptr), m_dwDataOffset(0), m_bFact(FALSE), m_dwFactFrames(0), m_bSoundFile(FALSE), m_fd(-1)
{
}

CWaveInput::~CWaveInput()
{
    if (m_fd >= 0)
        close(m_fd);
}

BOOL CWaveInput::Open(const char* pszPath, std::string& strError)
{
    m_strPath = pszPath;
    std::string strQuoted = std::string("\"") + pszPath + "\"";
    m_fd = open(pszPath, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0) {
        strError = "cannot open " + strQuoted + ": " + strerror(errno);
        return FALSE;
    }
    if (!S_ISREG(st.st_mode) || st.st_size == 0 || st.st_size > 0xFFFFFFFFLL) {
        strError = strQuoted + " " +
                   (!S_ISREG(st.st_mode) ? "is not a file" : st.st_size == 0 ? "is empty" : "is too large for a wave file");
        return FALSE;
    }
    posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    DWORD cbFile = (DWORD)st.st_size;
    CFileStream image(m_fd, 0, cbFile);
    BYTE abHead[16] = {};
    if (SniffSoundFile(abHead, image.Read(abHead, sizeof(abHead))) != SOUNDFILE_NONE)
        return OpenSoundFile(cbFile, strError);
    image.Seek(0, STREAM_SEEK_SET);
    if (!ReadWaveLayout(&image, m_wave, &m_dwDataOffset)) {
        strError = strQuoted + " " + (image.IsCutShort() ? "was cut short while it was read" : Diagnose(cbFile));
        return FALSE;
    }
    ReadFact(cbFile);
    return TRUE;
}

CFileStream* CWaveInput::NewDataStream() const
{
    return new CFileStream(m_fd, m_dwDataOffset, m_wave.m_cbData);
}

BOOL CWaveInput::OpenSoundFile(DWORD cbFile, std::string& strError)
{
    CSndFileStream sound(new CFileStream(m_fd, 0, cbFile), TRUE, 0);
    if (!sound.IsOpen()) {
        strError = "\"" + m_strPath + "\" " + sound.GetError();
        return FALSE;
    }
    m_bSoundFile = TRUE;
    m_soundInfo = sound.GetInfo();
    m_wave.Reset();
    m_wave.m_pFormat = CopyWaveFormat(sound.GetFormat());
    m_wave.m_cbData = sound.GetLength();
    m_wave.m_nFormatCode = GetPcmFormatCode(m_wave.m_pFormat);
    m_wave.SetInfo("INAM", m_soundInfo.strTitle.c_str());
    m_wave.SetInfo("IART", m_soundInfo.strArtist.c_str());
    m_wave.SetInfo("ISFT", m_soundInfo.strSoftware.c_str());
    m_wave.SetInfo("ICMT", m_soundInfo.strComment.c_str());
    m_wave.SetInfo("ICRD", m_soundInfo.strDate.c_str());
    return TRUE;
}

CWaveStream* CWaveInput::NewSoundStream() const
{
    if (!m_bSoundFile)
        return NewDataStream();
    struct stat st;
    DWORD cbFile = fstat(m_fd, &st) == 0 && st.st_size <= 0xFFFFFFFFLL ? (DWORD)st.st_size : 0;
    return new CSndFileStream(new CFileStream(m_fd, 0, cbFile), TRUE, m_wave.m_pFormat->wBitsPerSample);
}

std::string CWaveInput::ReadWholeSound(std::vector<BYTE>& out) const
{
    // Played from memory: an hour of CD sound is about 600 MB.
    const DWORD cbMax = 1u << 30;
    if (m_wave.m_cbData > cbMax)
        return "\"" + m_strPath + "\" is too long to play from memory";
    std::unique_ptr<CWaveStream> pSound(NewSoundStream());
    out.resize(m_wave.m_cbData);
    DWORD cbGot = 0, cb = 1;
    while (cb && cbGot < out.size()) {
        cb = pSound->Read(out.data() + cbGot, (DWORD)out.size() - cbGot);
        cbGot += cb;
    }
    out.resize(cbGot);
    std::string strFailure = ReadFailure(pSound.get());
    if (strFailure.empty() && out.empty())
        return "\"" + m_strPath + "\" holds no sound";
    return strFailure;
}

std::string CWaveInput::ReadFailure(CWaveStream* pStream) const
{
    std::string strQuoted = "\"" + m_strPath + "\" ";
    if (!m_bSoundFile)
        return static_cast<CFileStream*>(pStream)->IsCutShort() ? strQuoted + "was cut short while it was read" : "";
    auto* pSound = static_cast<CSndFileStream*>(pStream);
    if (!pSound->IsOpen() || pSound->IsDamaged())
        return strQuoted + pSound->GetError();
    return "";
}

// Says why a file that is there is not a sound we can use.
std::string CWaveInput::Diagnose(DWORD cbFile) const
{
    CFileStream image(m_fd, 0, cbFile);
    return DiagnoseWaveImage(&image);
}

void CWaveInput::ReadFact(DWORD cbFile)
{
    CFileStream image(m_fd, 0, cbFile);
    CRiffStream riff(&image, FALSE);
    BYTE ab[4];
    if (!riff.Descend(MAKEFOURCC('W', 'A', 'V', 'E'), DESCEND_FORM) ||
        !riff.Descend(MAKEFOURCC('f', 'a', 'c', 't'), DESCEND_CHUNK) || riff.GetChunkSize() < 4 ||
        riff.Read(ab, 4) != 4)
        return;
    m_bFact = TRUE;
    m_dwFactFrames = (DWORD)ab[0] | ((DWORD)ab[1] << 8) | ((DWORD)ab[2] << 16) | ((DWORD)ab[3] << 24);
}

DWORD CountFrames(const CWaveInput& input)
{
    if (input.m_bSoundFile)
        return (DWORD)std::min<ULONGLONG>(input.m_soundInfo.nFrames, 0xFFFFFFFFu);
    const CWave& wave = input.m_wave;
    const WAVEFORMATEX* pwfx = wave.m_pFormat;
    if (pwfx->wFormatTag != WAVE_FORMAT_PCM && input.m_bFact)
        return input.m_dwFactFrames;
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
