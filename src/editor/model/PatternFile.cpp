#include "editor/model/PatternFile.h"

#include "resources/Resources.h"
#include "sound/BuiltInSamples.h"
#include "sound/RowSound.h"
#include "wave/BlockStream.h"
#include "wave/Wave.h"
#include "wave/FileUtil.h"
#include "wave/SaveTemp.h"
#include "wave/LittleEndian.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const DWORD kFccRiff = MAKEFOURCC('R', 'I', 'F', 'F');
const DWORD kFccForm = MAKEFOURCC('T', 'K', 'W', ' ');
const DWORD kFccHead = MAKEFOURCC('h', 'e', 'a', 'd');
const DWORD kFccGrid = MAKEFOURCC('g', 'r', 'i', 'd');
const DWORD kFccList = MAKEFOURCC('L', 'I', 'S', 'T');
const DWORD kFccRow = MAKEFOURCC('r', 'o', 'w', ' ');
const DWORD kFccRowInfo = MAKEFOURCC('r', 'i', 'n', 'f');
const DWORD kFccRowName = MAKEFOURCC('r', 'n', 'a', 'm');
const DWORD kFccRowResource = MAKEFOURCC('r', 'r', 'e', 's');
const DWORD kFccRowWave = MAKEFOURCC('r', 'w', 'a', 'v');
const DWORD kFccOrigin = MAKEFOURCC('o', 'r', 'i', 'g');
const DWORD kMaxOriginPath = 4096;
const DWORD kHeadSize = 16;
const DWORD kMaxNameLength = 64;
const size_t kMaxFileSize = 64u << 20;

DWORD GetDword(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

WORD GetWord(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

void PutChunk(std::vector<BYTE>& out, DWORD fcc, const void* p, size_t cb)
{
    PutDword(out, fcc);
    PutDword(out, (DWORD)cb);
    const BYTE* b = (const BYTE*)p;
    out.insert(out.end(), b, b + cb);
    if (cb & 1)
        out.push_back(0);
}

struct Chunk
{
    DWORD fcc;
    const BYTE* pData;
    DWORD cbData;
};

// Walks the chunks of one RIFF level. A chunk that runs past its parent is
// damage, not something to skip.
class ChunkReader
{
public:
    ChunkReader(const BYTE* p, size_t cb) : m_p(p), m_cb(cb) {}

    // 1: a chunk, 0: the end, -1: damaged.
    int Next(Chunk& c)
    {
        if (m_pos == m_cb)
            return 0;
        if (m_cb - m_pos < 8)
            return -1;
        c.fcc = GetDword(m_p + m_pos);
        c.cbData = GetDword(m_p + m_pos + 4);
        size_t start = m_pos + 8;
        if (c.cbData > m_cb - start)
            return -1;
        c.pData = m_p + start;
        size_t next = start + c.cbData + (c.cbData & 1);
        m_pos = next > m_cb ? m_cb : next; // a missing last pad byte is forgiven
        return 1;
    }

private:
    const BYTE* m_p;
    size_t m_cb;
    size_t m_pos = 0;
};

std::string TextOf(const Chunk& c)
{
    const char* p = (const char*)c.pData;
    return std::string(p, strnlen(p, c.cbData));
}

bool IsPrintableName(const std::string& s)
{
    for (unsigned char ch : s)
        if (ch < 0x20)
            return false;
    return true;
}

bool IsWaveImage(const std::vector<BYTE>& image)
{
    return image.size() >= 12 && GetDword(image.data()) == kFccRiff &&
           GetDword(image.data() + 8) == MAKEFOURCC('W', 'A', 'V', 'E');
}

// What is wrong with a row's wave for a sound to be made of it, "" when
// nothing the reader can see: it must read as the wave tool reads a file
// (and is named in the tool's words when it does not), have a format with
// channels, a rate and a frame size, and PCM must fit the row limit. The
// engine's load decides the rest.
std::string WaveImageFault(const std::vector<BYTE>& image)
{
    CBlockStream stream(new CMemoryBlock(const_cast<BYTE*>(image.data()), (DWORD)image.size(), FALSE, TRUE), TRUE);
    CWave wave(0, nullptr);
    DWORD dwDataOffset = 0;
    if (!ReadWaveLayout(&stream, wave, &dwDataOffset))
        return "its wave file " + DiagnoseWaveImage(&stream) + ".";
    const WAVEFORMATEX* pwfx = wave.m_pFormat;
    if (!pwfx->nChannels || !pwfx->nSamplesPerSec || !pwfx->nBlockAlign)
        return "its wave file has a format without channels, rate or frame size.";
    if (pwfx->wFormatTag == WAVE_FORMAT_PCM && !RowSoundFits(wave.m_cbData / pwfx->nBlockAlign, pwfx->nSamplesPerSec))
        return LoadStringResource(61217);
    return "";
}

bool ParseHead(const Chunk& c, PatternData& d, std::string& strError)
{
    if (c.cbData < kHeadSize) {
        strError = "The pattern's header is cut short.";
        return false;
    }
    WORD wVersion = GetWord(c.pData);
    if (wVersion == 0) {
        strError = "The pattern's header is damaged: it gives file version 0, which no TAKTwerk writes.";
        return false;
    }
    if (wVersion > PATTERN_FILE_VERSION) {
        strError = "The pattern was saved by a newer version of TAKTwerk (file version " +
                   std::to_string(wVersion) + ").";
        return false;
    }
    d.nStepPeriod = (LONG)GetDword(c.pData + 4);
    d.nSpeedDivisor = (LONG)GetDword(c.pData + 8);
    d.nBars = (LONG)GetDword(c.pData + 12);
    // The knob sets 30000 / tempo for tempi 90..200.
    if (d.nStepPeriod < 150 || d.nStepPeriod > 333) {
        strError = "The pattern's step period is " + std::to_string(d.nStepPeriod) +
                   " ms; it must lie between 150 and 333 ms.";
        return false;
    }
    if (d.nSpeedDivisor != 1 && d.nSpeedDivisor != 2) {
        strError = "The pattern's speed divisor is " + std::to_string(d.nSpeedDivisor) + "; it must be 1 or 2.";
        return false;
    }
    if (d.nBars != 1 && d.nBars != 2 && d.nBars != 4) {
        strError = "The pattern has " + std::to_string(d.nBars) + " bars; a pattern has 1, 2 or 4.";
        return false;
    }
    return true;
}

bool ParseGrid(const Chunk& c, PatternData& d, std::string& strError)
{
    if (c.cbData != sizeof(d.nGrid)) {
        strError = "The pattern's grid has the wrong size.";
        return false;
    }
    for (int r = 0; r < PATTERN_ROWS; r++)
        for (int s = 0; s < PATTERN_STEPS; s++)
            d.nGrid[r][s] = (LONG)GetDword(c.pData + 4 * (r * PATTERN_STEPS + s));
    return true;
}

bool ParseRow(const Chunk& list, int nEntry, PatternData& d, bool* pSeen, std::string& strError)
{
    // Until its number is read a row is named by its place in the file.
    auto damaged = [&](int nRow, const char* pszWhat) {
        strError = (nRow >= 0 ? "Row " + std::to_string(nRow + 1) + " of the pattern"
                              : "Row entry " + std::to_string(nEntry) + " of the pattern file") +
                   " is damaged: " + pszWhat + ".";
        return false;
    };
    ChunkReader reader(list.pData + 4, list.cbData - 4);
    Chunk c;
    int nRow = -1;
    PatternRow row;
    int rc;
    while ((rc = reader.Next(c)) == 1) {
        if (c.fcc == kFccRowInfo) {
            if (c.cbData < 4)
                return damaged(nRow, "its settings are cut short");
            nRow = GetWord(c.pData);
            row.nVolumePos = c.pData[2];
            row.nPanPos = c.pData[3];
        } else if (c.fcc == kFccRowName) {
            row.strName = TextOf(c);
        } else if (c.fcc == kFccRowResource) {
            row.strResource = TextOf(c);
        } else if (c.fcc == kFccRowWave) {
            row.waveImage.assign(c.pData, c.pData + c.cbData);
        }
    }
    if (rc < 0)
        return damaged(nRow, "a part of it runs past its end");
    if (nRow < 0)
        return damaged(nRow, "it has no row number");
    if (nRow >= PATTERN_ROWS || pSeen[nRow]) {
        strError = "The pattern names row " + std::to_string(nRow + 1) + " twice or beyond the 20 rows.";
        return false;
    }
    std::string strRow = "Row " + std::to_string(nRow + 1);
    if (row.nVolumePos > 4 || row.nPanPos > 4) {
        strError = strRow + " has a volume or pan setting outside the five slider positions.";
        return false;
    }
    if (row.strName.size() > kMaxNameLength || !IsPrintableName(row.strName) ||
        row.strResource.size() > kMaxNameLength || !IsPrintableName(row.strResource)) {
        strError = strRow + " has a damaged name.";
        return false;
    }
    if (row.strResource.empty() && !row.waveImage.empty() && !IsWaveImage(row.waveImage)) {
        strError = strRow + "'s sound is not a wave file.";
        return false;
    }
    // A sound the row cannot play is no reason to refuse the whole pattern:
    // the row keeps its built-in sound and the user is told.
    std::string strFault;
    if (!row.strResource.empty() && !FindBuiltInSample(row.strResource.c_str()))
        strFault = "its built-in sound \"" + row.strResource + "\" is not one TAKTwerk has";
    else if (row.strResource.empty() && !row.waveImage.empty())
        strFault = WaveImageFault(row.waveImage);
    if (!strFault.empty()) {
        d.rowNotes.push_back(RowLabel(nRow, row) + ": " + strFault + (strFault.back() == '.' ? "" : "."));
        SetBuiltInSound(nRow, row);
    }
    pSeen[nRow] = true;
    d.rows[nRow] = std::move(row);
    return true;
}

} // namespace

void SetBuiltInSound(int nRow, PatternRow& row)
{
    row.strResource = g_aBuiltInSamples[nRow].pszResource;
    row.strName = g_aBuiltInSamples[nRow].pszName;
    row.waveImage.clear();
}

std::string RowLabel(int nRow, const PatternRow& row)
{
    std::string strLabel = "Row " + std::to_string(nRow + 1);
    if (!row.strName.empty())
        strLabel += " (\"" + row.strName + "\")";
    return strLabel;
}

// A kept copy's origin is a help, not part of the pattern: one that does
// not look right is dropped and the pattern still opens.
void ParseOrigin(const Chunk& c, PatternOrigin& origin)
{
    if (c.cbData < 2 || c.cbData - 1 > kMaxOriginPath || c.pData[1] != '/')
        return;
    std::string strPath((const char*)c.pData + 1, c.cbData - 1);
    if (strPath.find('\0') != std::string::npos)
        return;
    origin.strPath = strPath;
    origin.bModified = (c.pData[0] & 1) != 0;
}

bool ParsePatternImage(const BYTE* pImage, size_t cbImage, PatternData& out, std::string& strError,
                       PatternOrigin* pOrigin)
{
    if (cbImage < 12 || GetDword(pImage) != kFccRiff || GetDword(pImage + 8) != kFccForm) {
        strError = "The file is not a TAKTwerk pattern.";
        return false;
    }
    DWORD cbRiff = GetDword(pImage + 4);
    if (cbRiff < 4 || cbRiff > cbImage - 8) {
        strError = "The pattern file is cut short; it may have been damaged while it was copied.";
        return false;
    }
    // Rows a file does not mention keep their built-in sounds.
    auto pData = std::make_unique<PatternData>();
    PatternData& d = *pData;
    for (int r = 0; r < PATTERN_ROWS; r++) {
        d.rows[r].strResource = g_aBuiltInSamples[r].pszResource;
        d.rows[r].strName = g_aBuiltInSamples[r].pszName;
    }

    ChunkReader reader(pImage + 12, cbRiff - 4);
    Chunk c;
    PatternOrigin origin;
    bool bHead = false, bGrid = false;
    bool abSeen[PATTERN_ROWS] = {};
    int nEntries = 0;
    int rc;
    while ((rc = reader.Next(c)) == 1) {
        if (c.fcc == kFccHead) {
            if (bHead) {
                strError = "The pattern has two headers.";
                return false;
            }
            if (!ParseHead(c, d, strError))
                return false;
            bHead = true;
        } else if (c.fcc == kFccGrid) {
            if (bGrid) {
                strError = "The pattern has two grids.";
                return false;
            }
            if (!ParseGrid(c, d, strError))
                return false;
            bGrid = true;
        } else if (c.fcc == kFccList && c.cbData >= 4 && GetDword(c.pData) == kFccRow) {
            if (!ParseRow(c, ++nEntries, d, abSeen, strError))
                return false;
        } else if (c.fcc == kFccOrigin) {
            ParseOrigin(c, origin);
        }
    }
    if (rc < 0) {
        strError = "The pattern file is damaged: a part of it runs past its end.";
        return false;
    }
    if (!bHead || !bGrid) {
        strError = "The pattern file is incomplete: its " + std::string(bHead ? "grid" : "header") + " is missing.";
        return false;
    }
    for (int r = 0; r < PATTERN_ROWS; r++) {
        for (int s = 8 * d.nBars; s < PATTERN_STEPS; s++) {
            if (d.nGrid[r][s] != 0) {
                strError = "The pattern is " + std::to_string(8 * d.nBars) + " steps long but has a note on step " +
                           std::to_string(s + 1) + " of row " + std::to_string(r + 1) + ".";
                return false;
            }
        }
    }
    out = std::move(d);
    if (pOrigin)
        *pOrigin = origin;
    return true;
}

std::vector<BYTE> BuildPatternImage(const PatternData& d, const PatternOrigin* pOrigin)
{
    std::vector<BYTE> body;
    BYTE head[kHeadSize] = {};
    head[0] = PATTERN_FILE_VERSION;
    for (int i = 0; i < 4; i++) {
        head[4 + i] = (BYTE)((DWORD)d.nStepPeriod >> (8 * i));
        head[8 + i] = (BYTE)((DWORD)d.nSpeedDivisor >> (8 * i));
        head[12 + i] = (BYTE)((DWORD)d.nBars >> (8 * i));
    }
    PutChunk(body, kFccHead, head, sizeof(head));
    std::vector<BYTE> grid;
    for (int r = 0; r < PATTERN_ROWS; r++)
        for (int s = 0; s < PATTERN_STEPS; s++)
            PutDword(grid, (DWORD)d.nGrid[r][s]);
    PutChunk(body, kFccGrid, grid.data(), grid.size());
    for (int r = 0; r < PATTERN_ROWS; r++) {
        const PatternRow& row = d.rows[r];
        std::vector<BYTE> list;
        PutDword(list, kFccRow);
        std::vector<BYTE> info;
        PutWord(info, (WORD)r);
        info.push_back((BYTE)row.nVolumePos);
        info.push_back((BYTE)row.nPanPos);
        PutChunk(list, kFccRowInfo, info.data(), info.size());
        PutChunk(list, kFccRowName, row.strName.c_str(), row.strName.size() + 1);
        if (!row.strResource.empty())
            PutChunk(list, kFccRowResource, row.strResource.c_str(), row.strResource.size() + 1);
        else if (!row.waveImage.empty())
            PutChunk(list, kFccRowWave, row.waveImage.data(), row.waveImage.size());
        PutChunk(body, kFccList, list.data(), list.size());
    }
    if (pOrigin && !pOrigin->strPath.empty()) {
        std::vector<BYTE> origin(1, pOrigin->bModified ? 1 : 0);
        origin.insert(origin.end(), pOrigin->strPath.begin(), pOrigin->strPath.end());
        PutChunk(body, kFccOrigin, origin.data(), origin.size());
    }
    std::vector<BYTE> image;
    PutDword(image, kFccRiff);
    PutDword(image, (DWORD)(body.size() + 4));
    PutDword(image, kFccForm);
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

namespace {

bool ReadAt(int fd, BYTE* p, size_t cb, off_t at)
{
    size_t got = 0;
    while (got < cb) {
        ssize_t n = pread(fd, p + got, cb - got, at + (off_t)got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += (size_t)n;
    }
    return true;
}

// Reads an opened pattern file; closes fd.
bool LoadPatternFd(int fd, PatternData& out, std::string& strError, PatternOrigin* pOrigin)
{
    struct stat st;
    BYTE abHead[12] = {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 12 || !ReadAt(fd, abHead, 12, 0) ||
        GetDword(abHead) != kFccRiff || GetDword(abHead + 8) != kFccForm) {
        close(fd);
        strError = "The file is not a TAKTwerk pattern.";
        return false;
    }
    // The form says where the pattern ends; whatever follows it is not ours
    // and is neither read nor held against the file.
    size_t cbForm = (size_t)GetDword(abHead + 4) + 8;
    if (cbForm > kMaxFileSize) {
        close(fd);
        strError = "The pattern file is too large: TAKTwerk opens patterns of up to " +
                   std::to_string(kMaxFileSize >> 20) + " MB.";
        return false;
    }
    std::vector<BYTE> image(std::min(cbForm, (size_t)st.st_size));
    bool bRead = ReadAt(fd, image.data(), image.size(), 0);
    close(fd);
    if (!bRead) {
        strError = "The file could not be read completely.";
        return false;
    }
    return ParsePatternImage(image.data(), image.size(), out, strError, pOrigin);
}

std::string SaveFailure(int nErr)
{
    return std::string("The pattern could not be saved: ") + std::strerror(nErr) +
           ". The file on disk was left as it was.";
}

// Writes the image to a temporary in the folder and renames it over pszName:
// whatever pszName is (a file, a link, nothing), it is replaced, and no
// link is followed.
bool WriteImageAt(int nDirFd, const char* pszName, const std::vector<BYTE>& image, mode_t mode,
                  std::string& strError)
{
    RemoveStaleSaveTemps(nDirFd, pszName);
    std::string strTemp;
    int fd = CreateSaveTemp(nDirFd, pszName, strTemp);
    if (fd < 0) {
        strError = std::string("The pattern cannot be written to this folder: ") + std::strerror(errno) + ".";
        return false;
    }
    fchmod(fd, mode);
    size_t put = 0;
    int err = 0;
    while (put < image.size()) {
        ssize_t n = write(fd, image.data() + put, image.size() - put);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        put += (size_t)n;
    }
    if (err == 0 && fsync(fd) != 0)
        err = errno;
    if (close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && renameat(nDirFd, strTemp.c_str(), nDirFd, pszName) != 0)
        err = errno;
    if (err != 0) {
        unlinkat(nDirFd, strTemp.c_str(), 0);
        strError = SaveFailure(err);
        return false;
    }
    return true;
}

} // namespace

bool LoadPatternFile(const char* pszPath, PatternData& out, std::string& strError, PatternOrigin* pOrigin)
{
    int fd = open(pszPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        strError = std::string("The file cannot be opened: ") + std::strerror(errno) + ".";
        return false;
    }
    return LoadPatternFd(fd, out, strError, pOrigin);
}

bool LoadPatternFileAt(int nDirFd, const char* pszName, PatternData& out, std::string& strError,
                       PatternOrigin* pOrigin)
{
    int fd = openat(nDirFd, pszName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        strError = std::string("The file cannot be opened: ") + std::strerror(errno) + ".";
        return false;
    }
    return LoadPatternFd(fd, out, strError, pOrigin);
}

bool SavePatternFile(const char* pszPath, const PatternData& data, std::string& strError)
{
    // Through a link the file it names is replaced, in its own folder.
    std::string path = ResolveSavePath(pszPath);
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int nDirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nDirFd < 0) {
        strError = std::string("The pattern cannot be written to this folder: ") + std::strerror(errno) + ".";
        return false;
    }
    // Keep the permissions of the file we replace; a new file gets the usual ones.
    struct stat st;
    mode_t mode = 0666;
    if (fstatat(nDirFd, name.c_str(), &st, 0) == 0)
        mode = st.st_mode & 07777;
    else {
        mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    bool bSaved = WriteImageAt(nDirFd, name.c_str(), BuildPatternImage(data), mode, strError);
    close(nDirFd);
    return bSaved;
}

bool SavePatternFileAt(int nDirFd, const char* pszName, const PatternData& data, const PatternOrigin* pOrigin,
                       std::string& strError)
{
    return WriteImageAt(nDirFd, pszName, BuildPatternImage(data, pOrigin), 0600, strError);
}
