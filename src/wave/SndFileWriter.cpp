#include "wave/SndFileWriter.h"

#include "platform/acm/FileFormats.h"
#include "wave/FileUtil.h"
#include "wave/SaveTemp.h"
#include "wave/WaveFormat.h"

#include <FLAC/metadata.h>
#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kSoftware[] = "TAKTwerk";

struct TextTag
{
    const char* pszId;
    int nSfString;
};

const TextTag g_aTextTags[] = {
    {"INAM", SF_STR_TITLE},   {"IART", SF_STR_ARTIST},    {"ICMT", SF_STR_COMMENT}, {"ICRD", SF_STR_DATE},
    {"ICOP", SF_STR_COPYRIGHT}, {"IGNR", SF_STR_GENRE}, {"IPRD", SF_STR_ALBUM},
};

std::string DirectoryOf(const std::string& strPath)
{
    size_t n = strPath.rfind('/');
    if (n == std::string::npos)
        return ".";
    return n == 0 ? "/" : strPath.substr(0, n);
}

mode_t ModeFor(const std::string& strPath)
{
    struct stat st;
    if (stat(strPath.c_str(), &st) == 0)
        return st.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

int SfFormatOf(const WAVEFORMATEX* pwfx)
{
    switch (pwfx->wFormatTag) {
    case WAVE_FORMAT_FLAC: return SF_FORMAT_FLAC | (pwfx->wBitsPerSample == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
    case WAVE_FORMAT_OGG_VORBIS: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case WAVE_FORMAT_OPUS: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    default: return 0;
    }
}

} // namespace

CSndFileWriter::CSndFileWriter()
    : m_fd(-1), m_pFile(nullptr), m_wfxIn(), m_dBpm(0), m_cbData(0), m_bReplacing(FALSE), m_nMode(0600)
{
}

CSndFileWriter::~CSndFileWriter()
{
    Abandon();
}

WAVEFORMATEX CSndFileWriter::GetInputFormat(const WAVEFORMATEX* pwfxOut)
{
    WAVEFORMATEX wfx;
    WORD wBits = pwfxOut->wFormatTag == WAVE_FORMAT_FLAC && pwfxOut->wBitsPerSample == 24 ? 24 : 16;
    InitPcmFormat(&wfx, pwfxOut->nSamplesPerSec, wBits, pwfxOut->nChannels);
    return wfx;
}

BOOL CSndFileWriter::Fail(const std::string& strWhat, const std::string& strReason)
{
    m_strError = strWhat + " \"" + m_strPath + "\"";
    if (!strReason.empty())
        m_strError += ": " + strReason;
    Abandon();
    return FALSE;
}

void CSndFileWriter::Abandon()
{
    if (m_pFile) {
        sf_close(static_cast<SNDFILE*>(m_pFile));
        m_pFile = nullptr;
    }
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_strTempPath.empty()) {
        unlink(m_strTempPath.c_str());
        m_strTempPath.clear();
    }
}

BOOL CSndFileWriter::Begin(const char* pszPath, const WAVEFORMATEX* pwfxOut)
{
    Abandon();
    m_strPath = pszPath ? pszPath : "";
    m_strError.clear();
    m_texts.clear();
    m_pending.clear();
    m_dBpm = 0;
    m_cbData = 0;
    if (!pszPath || !*pszPath || !pwfxOut || !SfFormatOf(pwfxOut) || pwfxOut->nChannels < 1 ||
        pwfxOut->nChannels > 2)
        return Fail("Cannot write", strerror(EINVAL));
    struct stat st;
    if (stat(pszPath, &st) == 0 && S_ISDIR(st.st_mode))
        return Fail("Cannot write", strerror(EISDIR));
    m_strTarget = ResolveSavePath(pszPath);
    m_bReplacing = stat(m_strTarget.c_str(), &st) == 0;
    m_format.assign(reinterpret_cast<const BYTE*>(pwfxOut),
                    reinterpret_cast<const BYTE*>(pwfxOut) + GetWaveFormatSize(pwfxOut));
    m_wfxIn = GetInputFormat(pwfxOut);
    std::string strName = m_strTarget.substr(m_strTarget.rfind('/') + 1);
    std::string strDir = DirectoryOf(m_strTarget);
    int nDirFd = open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nDirFd < 0)
        return Fail("Cannot write", strerror(errno));
    RemoveStaleSaveTemps(nDirFd, strName);
    std::string strTemp;
    m_fd = CreateSaveTemp(nDirFd, strName, strTemp);
    int nErr = errno;
    close(nDirFd);
    if (m_fd < 0)
        return Fail("Cannot write", strerror(nErr));
    m_strTempPath = strDir + "/" + strTemp;
    m_nMode = ModeFor(m_strTarget);
    fchmod(m_fd, m_nMode);
    return TRUE;
}

void CSndFileWriter::SetInfo(const char* pszId, const char* pszText)
{
    if (!pszId || !pszText || !*pszText)
        return;
    for (const TextTag& tag : g_aTextTags) {
        if (strcmp(tag.pszId, pszId) != 0)
            continue;
        for (auto& text : m_texts)
            if (text.first == tag.nSfString) {
                text.second = pszText;
                return;
            }
        m_texts.emplace_back(tag.nSfString, pszText);
    }
}

void CSndFileWriter::SetTempo(double dBpm)
{
    m_dBpm = dBpm;
}

// The encoder and its tags: they go into the file's header, before any sound.
BOOL CSndFileWriter::OpenEncoder()
{
    const WAVEFORMATEX* pwfxOut = reinterpret_cast<const WAVEFORMATEX*>(m_format.data());
    SF_INFO sfi = {};
    sfi.samplerate = (int)pwfxOut->nSamplesPerSec;
    sfi.channels = pwfxOut->nChannels;
    sfi.format = SfFormatOf(pwfxOut);
    SNDFILE* pFile = sf_open_fd(m_fd, SFM_WRITE, &sfi, SF_FALSE);
    if (!pFile)
        return Fail("Cannot write", sf_strerror(nullptr));
    m_pFile = pFile;
    if (pwfxOut->wFormatTag == WAVE_FORMAT_OGG_VORBIS) {
        // libsndfile counts the other way: 0 is the best.
        double dLevel = 1.0 - GetVorbisQuality(pwfxOut) / (double)VORBIS_QUALITY_MAX;
        sf_command(pFile, SFC_SET_COMPRESSION_LEVEL, &dLevel, sizeof(dLevel));
    }
    sf_set_string(pFile, SF_STR_SOFTWARE, kSoftware);
    for (const auto& text : m_texts)
        sf_set_string(pFile, text.first, text.second.c_str());
    return TRUE;
}

BOOL CSndFileWriter::Write(const void* pData, DWORD cbData)
{
    if (m_fd < 0)
        return FALSE;
    if (!m_pFile && !OpenEncoder())
        return FALSE;
    SNDFILE* pFile = static_cast<SNDFILE*>(m_pFile);
    // A piece may end inside a frame: its start waits for the next piece.
    m_pending.insert(m_pending.end(), static_cast<const BYTE*>(pData), static_cast<const BYTE*>(pData) + cbData);
    const BYTE* p = m_pending.data();
    DWORD nFrames = (DWORD)(m_pending.size() / m_wfxIn.nBlockAlign);
    sf_count_t written;
    if (m_wfxIn.wBitsPerSample == 16) {
        std::vector<short> samples((size_t)nFrames * m_wfxIn.nChannels);
        memcpy(samples.data(), p, samples.size() * 2);
        written = sf_writef_short(pFile, samples.data(), nFrames);
    } else {
        std::vector<int> samples((size_t)nFrames * m_wfxIn.nChannels);
        for (size_t i = 0; i < samples.size(); i++)
            samples[i] = (int)(((DWORD)p[3 * i] << 8) | ((DWORD)p[3 * i + 1] << 16) | ((DWORD)p[3 * i + 2] << 24));
        written = sf_writef_int(pFile, samples.data(), nFrames);
    }
    if (written != (sf_count_t)nFrames) {
        std::string strReason = errno ? strerror(errno) : sf_strerror(pFile);
        return Fail("Cannot write", strReason);
    }
    m_cbData += nFrames * m_wfxIn.nBlockAlign;
    m_pending.erase(m_pending.begin(), m_pending.begin() + (size_t)nFrames * m_wfxIn.nBlockAlign);
    return TRUE;
}

// FLAC keeps the tempo as a BPM comment, which libsndfile has no name for:
// it is added to the finished file's comment block.
BOOL CSndFileWriter::AddTempo()
{
    const WAVEFORMATEX* pwfxOut = reinterpret_cast<const WAVEFORMATEX*>(m_format.data());
    if (pwfxOut->wFormatTag != WAVE_FORMAT_FLAC || !(m_dBpm > 0))
        return TRUE;
    char szBpm[32];
    snprintf(szBpm, sizeof(szBpm), "%g", std::round(m_dBpm * 100) / 100);
    FLAC__Metadata_Chain* pChain = FLAC__metadata_chain_new();
    FLAC__Metadata_Iterator* pIt = FLAC__metadata_iterator_new();
    bool bOk = pChain && pIt && FLAC__metadata_chain_read(pChain, m_strTempPath.c_str());
    if (bOk) {
        FLAC__metadata_iterator_init(pIt, pChain);
        FLAC__StreamMetadata* pComments = nullptr;
        do {
            if (FLAC__metadata_iterator_get_block_type(pIt) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
                pComments = FLAC__metadata_iterator_get_block(pIt);
        } while (!pComments && FLAC__metadata_iterator_next(pIt));
        if (!pComments) {
            FLAC__metadata_iterator_init(pIt, pChain);
            pComments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
            bOk = pComments && FLAC__metadata_iterator_insert_block_after(pIt, pComments);
        }
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        bOk = bOk && FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, "BPM", szBpm) &&
              FLAC__metadata_object_vorbiscomment_append_comment(pComments, entry, false);
        bOk = bOk && FLAC__metadata_chain_write(pChain, true, false);
    }
    if (pIt)
        FLAC__metadata_iterator_delete(pIt);
    if (pChain)
        FLAC__metadata_chain_delete(pChain);
    if (!bOk)
        return Fail("Cannot write", "the tempo could not be added to the file");
    return TRUE;
}

BOOL CSndFileWriter::Commit()
{
    if (m_fd < 0)
        return FALSE;
    if (!m_pFile && !OpenEncoder())
        return FALSE;
    SNDFILE* pFile = static_cast<SNDFILE*>(m_pFile);
    m_pFile = nullptr;
    errno = 0;
    if (sf_close(pFile) != 0)
        return Fail("Cannot write", errno ? strerror(errno) : "the encoder could not finish the file");
    if (!AddTempo())
        return FALSE;
    chmod(m_strTempPath.c_str(), m_nMode);
    // The comment block may have been written through a file of its own:
    // what is renamed is what the path now holds.
    if (m_bReplacing) {
        int fd = open(m_strTempPath.c_str(), O_RDONLY | O_CLOEXEC);
        bool bSynced = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0)
            close(fd);
        if (!bSynced)
            return Fail("Cannot write", strerror(errno));
    }
    int nClosed = close(m_fd);
    m_fd = -1;
    if (nClosed != 0)
        return Fail("Cannot write", strerror(errno));
    if (rename(m_strTempPath.c_str(), m_strTarget.c_str()) != 0)
        return Fail("Cannot replace", strerror(errno));
    m_strTempPath.clear();
    return TRUE;
}
