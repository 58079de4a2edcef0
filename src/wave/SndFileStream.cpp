#include "wave/SndFileStream.h"

#include "wave/WaveFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Frames decoded per call into the scratch buffer.
const DWORD kChunkFrames = 1024;
// More channels than this are no sound a drum machine is given; the rows and
// the mixer take one or two.
const int kMaxChannels = 8;

CWaveStream* SourceOf(void* pUser)
{
    return static_cast<CSndFileStream*>(pUser)->Source();
}

sf_count_t VioLength(void* pUser)
{
    return SourceOf(pUser)->GetLength();
}

// The stream below counts in 32 bits with signed offsets: a long jump is
// made in steps.
sf_count_t VioSeek(sf_count_t offset, int whence, void* pUser)
{
    CWaveStream* pSource = SourceOf(pUser);
    sf_count_t base = whence == SEEK_CUR ? (sf_count_t)pSource->Seek(0, STREAM_SEEK_CUR)
                      : whence == SEEK_END ? (sf_count_t)pSource->GetLength()
                                           : 0;
    sf_count_t target = std::clamp<sf_count_t>(base + offset, 0, pSource->GetLength());
    DWORD dwPos = pSource->Seek(0, STREAM_SEEK_SET);
    while ((sf_count_t)dwPos < target) {
        LONG lStep = (LONG)std::min<sf_count_t>(target - dwPos, 0x7FFFFFFF);
        DWORD dwNext = pSource->Seek(lStep, STREAM_SEEK_CUR);
        if (dwNext == dwPos)
            break;
        dwPos = dwNext;
    }
    return dwPos;
}

sf_count_t VioRead(void* pBuffer, sf_count_t count, void* pUser)
{
    CWaveStream* pSource = SourceOf(pUser);
    sf_count_t done = 0;
    while (done < count) {
        DWORD cb = pSource->Read((BYTE*)pBuffer + done, (DWORD)std::min<sf_count_t>(count - done, 1 << 20));
        if (!cb)
            break;
        done += cb;
    }
    return done;
}

sf_count_t VioWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t VioTell(void* pUser)
{
    return SourceOf(pUser)->Seek(0, STREAM_SEEK_CUR);
}

bool Starts(const BYTE* p, DWORD cb, DWORD dwAt, const char* psz)
{
    size_t n = strlen(psz);
    return cb >= dwAt + n && memcmp(p + dwAt, psz, n) == 0;
}

// An MPEG audio frame header: 11 sync bits, a layer, a bit rate and a rate
// that are not the reserved values.
bool IsMpegFrame(const BYTE* p, DWORD cb)
{
    return cb >= 4 && p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && (p[1] & 0x06) != 0 && (p[2] & 0xF0) != 0xF0 &&
           (p[2] & 0x0C) != 0x0C;
}

int MajorOf(int nKind)
{
    switch (nKind) {
    case SOUNDFILE_FLAC: return SF_FORMAT_FLAC;
    case SOUNDFILE_OGG: return SF_FORMAT_OGG;
    case SOUNDFILE_AIFF: return SF_FORMAT_AIFF;
    case SOUNDFILE_CAF: return SF_FORMAT_CAF;
    case SOUNDFILE_MP3: return SF_FORMAT_MPEG;
    default: return 0;
    }
}

const char* KindName(int nKind)
{
    switch (nKind) {
    case SOUNDFILE_FLAC: return "FLAC";
    case SOUNDFILE_OGG: return "Ogg";
    case SOUNDFILE_AIFF: return "AIFF";
    case SOUNDFILE_CAF: return "CAF";
    case SOUNDFILE_MP3: return "MP3";
    default: return "sound";
    }
}

// libsndfile's reason, as a clause: no trailing full stop or line break.
std::string Reason(SNDFILE* pFile)
{
    std::string s = sf_strerror(pFile);
    while (!s.empty() && (s.back() == '.' || s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    if (s.compare(0, 8, "Error : ") == 0)
        s.erase(0, 8);
    if (s.size() > 1 && isupper((unsigned char)s[0]) && islower((unsigned char)s[1]))
        s[0] = (char)tolower((unsigned char)s[0]);
    return s.empty() ? std::string("its data cannot be decoded") : s;
}

// Bits a lossless sub-format keeps; 0 for a lossy codec or floating point.
WORD LosslessBits(int nSub)
{
    switch (nSub) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 8;
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ALAC_16: return 16;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24: return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32: return 32;
    default: return 0;
    }
}

std::string FormatName(int nFormat)
{
    int nMajor = nFormat & SF_FORMAT_TYPEMASK, nSub = nFormat & SF_FORMAT_SUBMASK;
    switch (nMajor) {
    case SF_FORMAT_FLAC: return "FLAC";
    case SF_FORMAT_OGG: return nSub == SF_FORMAT_OPUS ? "Opus" : nSub == SF_FORMAT_VORBIS ? "Ogg Vorbis" : "Ogg";
    case SF_FORMAT_AIFF: return "AIFF";
    case SF_FORMAT_CAF: return "CAF";
    case SF_FORMAT_MPEG: return "MP3";
    default: return "sound file";
    }
}

std::string Text(SNDFILE* pFile, int nId)
{
    const char* psz = sf_get_string(pFile, nId);
    return psz ? std::string(psz) : std::string();
}

} // namespace

int SniffSoundFile(const void* pHead, DWORD cbHead)
{
    const BYTE* p = static_cast<const BYTE*>(pHead);
    if (!p)
        return SOUNDFILE_NONE;
    if (Starts(p, cbHead, 0, "fLaC"))
        return SOUNDFILE_FLAC;
    if (Starts(p, cbHead, 0, "OggS"))
        return SOUNDFILE_OGG;
    if (Starts(p, cbHead, 0, "FORM") && (Starts(p, cbHead, 8, "AIFF") || Starts(p, cbHead, 8, "AIFC")))
        return SOUNDFILE_AIFF;
    if (Starts(p, cbHead, 0, "caff"))
        return SOUNDFILE_CAF;
    if (Starts(p, cbHead, 0, "ID3") || IsMpegFrame(p, cbHead))
        return SOUNDFILE_MP3;
    return SOUNDFILE_NONE;
}

CSndFileStream::CSndFileStream(CWaveStream* pSource, BOOL bOwnsSource, WORD wBits)
    : m_pSource(pSource), m_bOwnsSource(bOwnsSource), m_pFile(nullptr), m_wfx(), m_nPos(0), m_abPartial(),
      m_cbPartial(0), m_dwPartialPos(0), m_bDamaged(FALSE)
{
    m_bOpen = Open(wBits) ? 1 : 0;
}

CSndFileStream::~CSndFileStream()
{
    if (m_pFile)
        sf_close(static_cast<SNDFILE*>(m_pFile));
    if (m_bOwnsSource)
        delete m_pSource;
}

BOOL CSndFileStream::Open(WORD wBits)
{
    if (!m_pSource ||
        (m_pSource->GetCaps() & (STREAM_CAN_READ | STREAM_CAN_SEEK)) != (STREAM_CAN_READ | STREAM_CAN_SEEK)) {
        m_strError = "cannot be read";
        return FALSE;
    }
    BYTE abHead[16] = {};
    m_pSource->Seek(0, STREAM_SEEK_SET);
    DWORD cbHead = m_pSource->Read(abHead, sizeof(abHead));
    m_pSource->Seek(0, STREAM_SEEK_SET);
    int nKind = SniffSoundFile(abHead, cbHead);
    if (nKind == SOUNDFILE_NONE) {
        m_strError = "is not a sound file TAKTwerk reads (WAV, FLAC, Ogg Vorbis, Opus, AIFF, CAF or MP3)";
        return FALSE;
    }
    SF_VIRTUAL_IO vio = {VioLength, VioSeek, VioRead, VioWrite, VioTell};
    SF_INFO sfi = {};
    SNDFILE* pFile = sf_open_virtual(&vio, SFM_READ, &sfi, this);
    std::string strKind = KindName(nKind);
    if (!pFile) {
        m_strError = "is a damaged " + strKind + " file (" + Reason(nullptr) + ")";
        return FALSE;
    }
    m_pFile = pFile;
    if ((sfi.format & SF_FORMAT_TYPEMASK) != MajorOf(nKind)) {
        m_strError = "begins like " + strKind + " but is not";
        return FALSE;
    }
    if (sfi.channels < 1 || sfi.channels > kMaxChannels || sfi.samplerate < 1000 || sfi.samplerate > 384000) {
        m_strError = "is a damaged " + strKind + " file (it claims " + std::to_string(sfi.channels) +
                     " channels at " + std::to_string(sfi.samplerate) + " Hz)";
        return FALSE;
    }
    if (sfi.frames <= 0) {
        m_strError = "holds no sound";
        return FALSE;
    }
    m_info.dwRate = (DWORD)sfi.samplerate;
    m_info.wChannels = (WORD)sfi.channels;
    m_info.wBits = LosslessBits(sfi.format & SF_FORMAT_SUBMASK);
    m_info.nFrames = (ULONGLONG)sfi.frames;
    ReadInfo(sfi.format);
    if (nKind == SOUNDFILE_AIFF && Starts(abHead, cbHead, 8, "AIFC"))
        m_info.strFormat = "AIFC";
    // Decoders of float data (the lossy codecs) clip instead of wrapping.
    sf_command(pFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (wBits != 16 && wBits != 24)
        wBits = m_info.wBits > 16 ? 24 : 16;
    InitPcmFormat(&m_wfx, m_info.dwRate, wBits, m_info.wChannels);
    return TRUE;
}

void CSndFileStream::ReadInfo(int nFormat)
{
    SNDFILE* pFile = static_cast<SNDFILE*>(m_pFile);
    m_info.strFormat = FormatName(nFormat);
    m_info.strTitle = Text(pFile, SF_STR_TITLE);
    m_info.strArtist = Text(pFile, SF_STR_ARTIST);
    m_info.strSoftware = Text(pFile, SF_STR_SOFTWARE);
    m_info.strComment = Text(pFile, SF_STR_COMMENT);
    m_info.strDate = Text(pFile, SF_STR_DATE);
}

DWORD CSndFileStream::Read(void* pBuffer, DWORD cbWanted)
{
    if (!m_bOpen || !m_wfx.nBlockAlign || !pBuffer || !cbWanted)
        return 0;
    BYTE* pOut = static_cast<BYTE*>(pBuffer);
    // A read that ended inside a frame left the rest of that frame here.
    DWORD cbDone = std::min(cbWanted, m_cbPartial - m_dwPartialPos);
    memcpy(pOut, m_abPartial + m_dwPartialPos, cbDone);
    m_dwPartialPos += cbDone;
    DWORD nWhole = (cbWanted - cbDone) / m_wfx.nBlockAlign;
    DWORD cbWhole = ReadFrames(pOut + cbDone, nWhole);
    cbDone += cbWhole;
    if (cbDone < cbWanted && cbWhole == nWhole * m_wfx.nBlockAlign) {
        m_cbPartial = ReadFrames(m_abPartial, 1);
        m_dwPartialPos = std::min(cbWanted - cbDone, m_cbPartial);
        memcpy(pOut + cbDone, m_abPartial, m_dwPartialPos);
        cbDone += m_dwPartialPos;
    }
    return cbDone;
}

DWORD CSndFileStream::ReadFrames(BYTE* pOut, DWORD nFrames)
{
    SNDFILE* pFile = static_cast<SNDFILE*>(m_pFile);
    const DWORD nChannels = m_wfx.nChannels, cbSample = m_wfx.wBitsPerSample / 8;
    DWORD cbDone = 0;
    // Lossless data is read as integers, bit for bit; the lossy codecs give
    // floats, which are rounded and clamped here.
    std::vector<int> ints;
    std::vector<float> floats;
    while (nFrames && m_nPos < m_info.nFrames) {
        DWORD n = (DWORD)std::min<ULONGLONG>({nFrames, kChunkFrames, m_info.nFrames - m_nPos});
        sf_count_t got;
        if (m_info.wBits) {
            ints.resize((size_t)n * nChannels);
            got = sf_readf_int(pFile, ints.data(), n);
        } else {
            floats.resize((size_t)n * nChannels);
            got = sf_readf_float(pFile, floats.data(), n);
        }
        if (got <= 0) {
            // The file promised more than it holds, or its data is broken.
            // An MP3's length is an estimate unless its header states it, so
            // one that ends cleanly has simply ended.
            if (sf_error(pFile) != SF_ERR_NO_ERROR || m_info.strFormat != "MP3") {
                m_bDamaged = TRUE;
                m_strError = "is damaged: its sound ends early (" + Reason(pFile) + ")";
            }
            m_info.nFrames = m_nPos;
            break;
        }
        for (DWORD i = 0; i < (DWORD)got * nChannels; i++) {
            LONG v;
            if (m_info.wBits) {
                v = ints[i] >> (32 - 8 * cbSample);
            } else {
                float f = floats[i];
                f = std::isnan(f) ? 0.0f : std::clamp(f, -1.0f, 1.0f);
                LONG lMax = cbSample == 2 ? 32767 : 8388607;
                v = (LONG)std::lrintf(f * (float)lMax);
            }
            for (DWORD b = 0; b < cbSample; b++)
                pOut[cbDone++] = (BYTE)((DWORD)v >> (8 * b));
        }
        m_nPos += (ULONGLONG)got;
        nFrames -= (DWORD)got;
    }
    return cbDone;
}

DWORD CSndFileStream::Write(const void*, DWORD)
{
    return 0;
}

DWORD CSndFileStream::Seek(LONG lOffset, int nOrigin)
{
    if (!m_bOpen || !m_wfx.nBlockAlign)
        return 0;
    DWORD dwPos = (DWORD)std::min<ULONGLONG>(m_nPos * m_wfx.nBlockAlign - (m_cbPartial - m_dwPartialPos), 0xFFFFFFFFu);
    if (nOrigin == STREAM_SEEK_CUR && lOffset == 0)
        return dwPos;
    m_cbPartial = m_dwPartialPos = 0;
    DWORD dwTarget = SeekWithin(dwPos, GetLength(), lOffset, nOrigin);
    ULONGLONG nFrame = dwTarget / m_wfx.nBlockAlign;
    sf_count_t got = sf_seek(static_cast<SNDFILE*>(m_pFile), (sf_count_t)nFrame, SEEK_SET);
    if (got >= 0)
        m_nPos = (ULONGLONG)got;
    return (DWORD)std::min<ULONGLONG>(m_nPos * m_wfx.nBlockAlign, 0xFFFFFFFFu);
}

BOOL CSndFileStream::IsEOF()
{
    return !m_bOpen || (m_nPos >= m_info.nFrames && m_dwPartialPos >= m_cbPartial);
}

DWORD CSndFileStream::GetCaps()
{
    return STREAM_CAN_READ | STREAM_CAN_SEEK;
}

DWORD CSndFileStream::GetLength()
{
    if (!m_bOpen)
        return 0;
    return (DWORD)std::min<ULONGLONG>(m_info.nFrames * m_wfx.nBlockAlign, 0xFFFFFFFFu);
}
