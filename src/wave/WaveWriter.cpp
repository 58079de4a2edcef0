#include "wave/WaveWriter.h"

#include "wave/RiffChunks.h"
#include "wave/WaveFormat.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kSoftware[] = "TAKTwerk";
// RIFF sizes are 32-bit: keep the whole file under 4 GB with room for the rest.
const DWORD kMaxData = 0xFFFFFFFFu - 0x100000u;

void PutLE(BYTE* p, DWORD v, int n)
{
    for (int i = 0; i < n; i++)
        p[i] = (BYTE)(v >> (8 * i));
}

} // namespace

CWaveWriter::CWaveWriter()
    : m_pFile(nullptr), m_cbData(0), m_dwFrames(0), m_bFrameCountSet(FALSE), m_lFactOffset(-1), m_lDataOffset(0)
{
}

CWaveWriter::~CWaveWriter()
{
    Abandon();
}

BOOL CWaveWriter::Fail(const char* pszWhat)
{
    int nErr = errno;
    m_strError = std::string(pszWhat) + " \"" + m_strPath + "\"";
    if (nErr)
        m_strError += std::string(": ") + strerror(nErr);
    Abandon();
    return FALSE;
}

void CWaveWriter::Abandon()
{
    if (m_pFile) {
        fclose(m_pFile);
        m_pFile = nullptr;
    }
    m_replace.Abandon();
}

BOOL CWaveWriter::Begin(const char* pszPath, const WAVEFORMATEX* pwfx)
{
    Abandon();
    m_strPath = pszPath ? pszPath : "";
    m_strError.clear();
    m_cbData = 0;
    m_bFrameCountSet = FALSE;
    if (!pszPath || !*pszPath || !pwfx) {
        errno = EINVAL;
        return Fail("Cannot write");
    }
    struct stat st;
    if (stat(pszPath, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return Fail("Cannot write");
    }
    const BYTE* pFormat = reinterpret_cast<const BYTE*>(pwfx);
    // PCM keeps the plain 16-byte record every reader knows.
    size_t cbFormat = pwfx->wFormatTag == WAVE_FORMAT_PCM ? 16 : GetWaveFormatSize(pwfx);
    m_format.assign(pFormat, pFormat + cbFormat);
    // Through a link the file it names is replaced, and the link stays.
    if (!m_replace.Begin(pszPath))
        return Fail("Cannot write");
    int fd = fcntl(m_replace.GetFd(), F_DUPFD_CLOEXEC, 0);
    m_pFile = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (!m_pFile) {
        if (fd >= 0)
            close(fd);
        return Fail("Cannot write");
    }
    return WriteHeader();
}

void CWaveWriter::SetInfo(const char* pszId, const char* pszText)
{
    if (!pszId || strlen(pszId) != 4 || !pszText || !*pszText || strcmp(pszId, "ISFT") == 0)
        return;
    for (auto& item : m_info) {
        if (item.first == pszId) {
            item.second = pszText;
            return;
        }
    }
    m_info.emplace_back(pszId, pszText);
}

void CWaveWriter::SetFrameCount(DWORD dwFrames)
{
    m_dwFrames = dwFrames;
    m_bFrameCountSet = TRUE;
}

BOOL CWaveWriter::WriteBytes(const void* p, size_t cb)
{
    if (cb && fwrite(p, 1, cb, m_pFile) != cb)
        return Fail("Cannot write");
    return TRUE;
}

// Sizes are written as zero here and filled in by Commit.
BOOL CWaveWriter::WriteHeader()
{
    BYTE ab[12];
    memcpy(ab, "RIFF\0\0\0\0WAVE", 12);
    if (!WriteBytes(ab, 12))
        return FALSE;
    memcpy(ab, "fmt ", 4);
    PutLE(ab + 4, (DWORD)m_format.size(), 4);
    BYTE bPad = 0;
    if (!WriteBytes(ab, 8) || !WriteBytes(m_format.data(), m_format.size()) ||
        !WriteBytes(&bPad, RiffPadBytes(m_format.size())))
        return FALSE;
    long lPos = 12 + 8 + (long)((m_format.size() + 1) & ~(size_t)1);
    m_lFactOffset = -1;
    if (reinterpret_cast<const WAVEFORMATEX*>(m_format.data())->wFormatTag != WAVE_FORMAT_PCM) {
        memcpy(ab, "fact\4\0\0\0\0\0\0\0", 12);
        if (!WriteBytes(ab, 12))
            return FALSE;
        m_lFactOffset = lPos + 8;
        lPos += 12;
    }
    memcpy(ab, "data\0\0\0\0", 8);
    m_lDataOffset = lPos + 4;
    return WriteBytes(ab, 8);
}

BOOL CWaveWriter::Write(const void* pData, DWORD cbData)
{
    if (!m_pFile)
        return FALSE;
    if (cbData > kMaxData - m_cbData) {
        errno = EFBIG;
        return Fail("Too much audio for a wave file:");
    }
    if (!WriteBytes(pData, cbData))
        return FALSE;
    m_cbData += cbData;
    return TRUE;
}

DWORD CWaveWriter::FrameCount() const
{
    if (m_bFrameCountSet)
        return m_dwFrames;
    const WAVEFORMATEX* pwfx = reinterpret_cast<const WAVEFORMATEX*>(m_format.data());
    if (!pwfx->nAvgBytesPerSec)
        return 0;
    return (DWORD)((ULONGLONG)m_cbData * pwfx->nSamplesPerSec / pwfx->nAvgBytesPerSec);
}

BOOL CWaveWriter::WriteInfoList()
{
    std::vector<BYTE> body = {'I', 'N', 'F', 'O'};
    auto add = [&body](const std::string& strId, const std::string& strText) {
        PutRiffChunk(body, MAKEFOURCC(strId[0], strId[1], strId[2], strId[3]), strText.c_str(), strText.size() + 1);
    };
    add("ISFT", kSoftware);
    for (const auto& item : m_info)
        add(item.first, item.second);
    BYTE ab[8];
    memcpy(ab, "LIST", 4);
    PutLE(ab + 4, (DWORD)body.size(), 4);
    return WriteBytes(ab, 8) && WriteBytes(body.data(), body.size());
}

BOOL CWaveWriter::PatchSizes()
{
    long lEnd = ftell(m_pFile);
    BYTE ab[4];
    auto patch = [this, &ab](long lAt, DWORD v) {
        PutLE(ab, v, 4);
        return fseek(m_pFile, lAt, SEEK_SET) == 0 && fwrite(ab, 1, 4, m_pFile) == 4;
    };
    if (lEnd < 8 || !patch(4, (DWORD)(lEnd - 8)) || !patch(m_lDataOffset, m_cbData) ||
        (m_lFactOffset >= 0 && !patch(m_lFactOffset, FrameCount())))
        return Fail("Cannot write");
    return TRUE;
}

BOOL CWaveWriter::Commit()
{
    if (!m_pFile)
        return FALSE;
    BYTE bPad = 0;
    if (!WriteBytes(&bPad, RiffPadBytes(m_cbData)) || !WriteInfoList() || !PatchSizes())
        return FALSE;
    errno = 0;
    if (fflush(m_pFile) != 0)
        return Fail("Cannot write");
    int nClosed = fclose(m_pFile);
    m_pFile = nullptr;
    if (nClosed != 0)
        return Fail("Cannot write");
    if (!m_replace.Commit())
        return Fail(m_replace.RenameFailed() ? "Cannot replace" : "Cannot write");
    return TRUE;
}
