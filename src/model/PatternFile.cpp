#include "model/PatternFile.h"

#include "platform/resources/Resources.h"
#include "sound/BuiltInSamples.h"
#include "sound/RowSound.h"
#include "wave/BlockStream.h"
#include "wave/Wave.h"
#include "wave/SafeReplace.h"
#include "wave/LittleEndian.h"
#include "wave/RiffChunks.h"
#include "res/ResourceIds.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

static_assert(BUILTIN_SAMPLE_COUNT == ROW_COUNT, "every row has a built-in sound of its own");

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
const DWORD kFccRowMidiNote = MAKEFOURCC('r', 'm', 'i', 'd');
const DWORD kFccOrigin = MAKEFOURCC('o', 'r', 'i', 'g');
// The groove: exact tempo and swing, beside the head's period.
const DWORD kFccGroove = MAKEFOURCC('g', 'r', 'o', 'v');
const DWORD kGrooveSize = 8;
const DWORD kMaxOriginPath = 4096;
const DWORD kHeadSize = 16;
const DWORD kMaxNameLength = 64;
const size_t kMaxFileSize = 64u << 20;

std::string TextOf(const RiffChunk& c)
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
    return image.size() >= 12 && RiffDword(image.data()) == kFccRiff &&
           RiffDword(image.data() + 8) == MAKEFOURCC('W', 'A', 'V', 'E');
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
        return FormatStringResource(IDS_ROW_WAVE_DAMAGED, DiagnoseWaveImage(&stream).c_str());
    const WAVEFORMATEX* pwfx = wave.m_pFormat;
    if (!pwfx->nChannels || !pwfx->nSamplesPerSec || !pwfx->nBlockAlign)
        return LoadStringResource(IDS_ROW_WAVE_NO_FORMAT);
    if (pwfx->wFormatTag == WAVE_FORMAT_PCM && !RowSoundFits(wave.m_cbData / pwfx->nBlockAlign, pwfx->nSamplesPerSec))
        return LoadStringResource(IDS_ROW_SOUND_TOO_LONG);
    return "";
}

bool ParseHead(const RiffChunk& c, PatternData& d, std::string& strError)
{
    if (c.cbData < kHeadSize) {
        strError = LoadStringResource(IDS_PATTERN_HEAD_CUT_SHORT);
        return false;
    }
    WORD wVersion = RiffWord(c.pData);
    if (wVersion == 0) {
        strError = LoadStringResource(IDS_PATTERN_VERSION_ZERO);
        return false;
    }
    if (wVersion > PATTERN_FILE_VERSION) {
        strError = FormatStringResource(IDS_PATTERN_VERSION_NEWER, (int)wVersion);
        return false;
    }
    d.nStepPeriod = (LONG)RiffDword(c.pData + 4);
    d.nSpeedDivisor = (LONG)RiffDword(c.pData + 8);
    d.nBars = (LONG)RiffDword(c.pData + 12);
    // The periods the knob sets, from its fastest tempo to its slowest.
    const LONG nShortest = TEMPO_TIMES_STEP_PERIOD / TEMPO_MAX, nLongest = TEMPO_TIMES_STEP_PERIOD / TEMPO_MIN;
    if (d.nStepPeriod < nShortest || d.nStepPeriod > nLongest) {
        strError = FormatStringResource(IDS_PATTERN_STEP_PERIOD, (int)d.nStepPeriod, (int)nShortest, (int)nLongest);
        return false;
    }
    if (d.nSpeedDivisor != 1 && d.nSpeedDivisor != 2) {
        strError = FormatStringResource(IDS_PATTERN_SPEED_DIVISOR, (int)d.nSpeedDivisor);
        return false;
    }
    if (d.nBars != 1 && d.nBars != 2 && d.nBars != 4) {
        strError = FormatStringResource(IDS_PATTERN_BARS, (int)d.nBars);
        return false;
    }
    return true;
}

bool ParseGrid(const RiffChunk& c, PatternData& d, std::string& strError)
{
    if (c.cbData != sizeof(d.nGrid)) {
        strError = LoadStringResource(IDS_PATTERN_GRID_SIZE);
        return false;
    }
    for (int r = 0; r < ROW_COUNT; r++)
        for (int s = 0; s < PATTERN_STEPS; s++)
            d.nGrid[r][s] = (LONG)RiffDword(c.pData + 4 * (r * PATTERN_STEPS + s));
    return true;
}

bool ParseGroove(const RiffChunk& c, PatternData& d, std::string& strError)
{
    if (c.cbData < kGrooveSize) {
        strError = LoadStringResource(IDS_PATTERN_GROOVE_CUT_SHORT);
        return false;
    }
    const LONG nTempo = (LONG)RiffDword(c.pData);
    const LONG nSwing = RiffWord(c.pData + 4);
    const LONG nNote = RiffWord(c.pData + 6);
    if (nTempo != 0 && (nTempo < TEMPO_EXACT_MIN || nTempo > TEMPO_EXACT_MAX)) {
        strError = FormatStringResource(IDS_PATTERN_TEMPO_DAMAGED, FormatTempo(TEMPO_EXACT_MIN).c_str(),
                                        FormatTempo(TEMPO_EXACT_MAX).c_str());
        return false;
    }
    if (nSwing < SWING_STRAIGHT_PERCENT || nSwing > SWING_MAX_PERCENT || (nNote != 8 && nNote != 16)) {
        strError = FormatStringResource(IDS_PATTERN_SWING_DAMAGED, (int)SWING_STRAIGHT_PERCENT, (int)SWING_MAX_PERCENT);
        return false;
    }
    d.nTempo = nTempo;
    d.nSwing = nSwing;
    d.nSwingNote = nNote;
    return true;
}

bool ParseRow(const RiffChunk& list, int nEntry, PatternData& d, bool* pSeen, std::string& strError)
{
    // Until its number is read a row is named by its place in the file,
    // each in a sentence of its own.
    auto damaged = [&](int nRow, UINT nIdRow, UINT nIdEntry) {
        strError = nRow >= 0 ? FormatStringResource(nIdRow, nRow + 1) : FormatStringResource(nIdEntry, nEntry);
        return false;
    };
    CRiffChunkReader reader(list.pData + 4, list.cbData - 4);
    RiffChunk c;
    int nRow = -1;
    PatternRow row;
    int rc;
    while ((rc = reader.Next(c)) == 1) {
        if (c.fcc == kFccRowInfo) {
            if (c.cbData < 4)
                return damaged(nRow, IDS_ROW_SETTINGS_CUT_SHORT, IDS_ROW_ENTRY_SETTINGS_CUT_SHORT);
            nRow = RiffWord(c.pData);
            row.nVolumePos = c.pData[2];
            row.nPanPos = c.pData[3];
        } else if (c.fcc == kFccRowName) {
            row.strName = TextOf(c);
        } else if (c.fcc == kFccRowResource) {
            row.strResource = TextOf(c);
        } else if (c.fcc == kFccRowWave) {
            row.waveImage.assign(c.pData, c.pData + c.cbData);
        } else if (c.fcc == kFccRowMidiNote) {
            if (c.cbData < 1 || c.pData[0] > 127)
                return damaged(nRow, IDS_ROW_MIDI_NOTE_DAMAGED, IDS_ROW_ENTRY_MIDI_NOTE_DAMAGED);
            row.nMidiNote = c.pData[0];
        }
    }
    if (rc < 0)
        return damaged(nRow, IDS_ROW_RUNS_PAST_END, IDS_ROW_ENTRY_RUNS_PAST_END);
    if (nRow < 0) {
        strError = FormatStringResource(IDS_ROW_ENTRY_NO_NUMBER, nEntry);
        return false;
    }
    if (nRow >= ROW_COUNT || pSeen[nRow]) {
        strError = FormatStringResource(IDS_ROW_NAMED_TWICE, nRow + 1, ROW_COUNT);
        return false;
    }
    if (row.nVolumePos > 4 || row.nPanPos > 4) {
        strError = FormatStringResource(IDS_ROW_LEVEL_DAMAGED, nRow + 1);
        return false;
    }
    if (row.strName.size() > kMaxNameLength || !IsPrintableName(row.strName) ||
        row.strResource.size() > kMaxNameLength || !IsPrintableName(row.strResource)) {
        strError = FormatStringResource(IDS_ROW_NAME_DAMAGED, nRow + 1);
        return false;
    }
    if (row.strResource.empty() && !row.waveImage.empty() && !IsWaveImage(row.waveImage)) {
        strError = FormatStringResource(IDS_ROW_SOUND_NOT_WAVE, nRow + 1);
        return false;
    }
    // A sound the row cannot play is no reason to refuse the whole pattern:
    // the row keeps its built-in sound and the user is told.
    std::string strFault;
    if (!row.strResource.empty() && !FindBuiltInSample(row.strResource.c_str()))
        strFault = FormatStringResource(IDS_ROW_UNKNOWN_BUILT_IN, row.strResource.c_str());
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

void SetBuiltInSounds(PatternData& data)
{
    for (int r = 0; r < ROW_COUNT; r++)
        SetBuiltInSound(r, data.rows[r]);
}

LONG NearestStepPeriod(LONG nTempo)
{
    if (nTempo <= 0)
        return 250;
    const LONG nPeriod = (LONG)((2LL * TEMPO_TIMES_STEP_PERIOD * 100 + nTempo) / (2LL * nTempo));
    return std::clamp<LONG>(nPeriod, TEMPO_TIMES_STEP_PERIOD / TEMPO_MAX, TEMPO_TIMES_STEP_PERIOD / TEMPO_MIN);
}

double PatternTempoBpm(LONG nStepPeriod, LONG nTempo)
{
    if (nTempo > 0)
        return nTempo / 100.0;
    return nStepPeriod > 0 ? (double)TEMPO_TIMES_STEP_PERIOD / nStepPeriod : 0.0;
}

LONG ShownTempo(LONG nStepPeriod, LONG nTempo)
{
    if (nTempo > 0)
        return nTempo;
    return nStepPeriod > 0 ? 100 * (TEMPO_TIMES_STEP_PERIOD / nStepPeriod) : 0;
}

std::string FormatTempo(LONG nTempo)
{
    char sz[32];
    if (nTempo % 100 == 0)
        snprintf(sz, sizeof(sz), "%ld", (long)(nTempo / 100));
    else
        snprintf(sz, sizeof(sz), "%ld.%02ld", (long)(nTempo / 100), (long)(nTempo % 100));
    return sz;
}

std::string RowLabel(int nRow, const PatternRow& row)
{
    return row.strName.empty() ? FormatStringResource(IDS_ROW_LABEL, nRow + 1)
                               : FormatStringResource(IDS_ROW_LABEL_NAMED, nRow + 1, row.strName.c_str());
}

// A kept copy's origin is a help, not part of the pattern: one that does
// not look right is dropped and the pattern still opens.
void ParseOrigin(const RiffChunk& c, PatternOrigin& origin)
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
    if (cbImage < 12 || RiffDword(pImage) != kFccRiff || RiffDword(pImage + 8) != kFccForm) {
        strError = LoadStringResource(IDS_PATTERN_NOT_A_PATTERN);
        return false;
    }
    DWORD cbRiff = RiffDword(pImage + 4);
    if (cbRiff < 4 || cbRiff > cbImage - 8) {
        strError = LoadStringResource(IDS_PATTERN_FILE_CUT_SHORT);
        return false;
    }
    // Rows a file does not mention keep their built-in sounds.
    auto pData = std::make_unique<PatternData>();
    PatternData& d = *pData;
    SetBuiltInSounds(d);

    CRiffChunkReader reader(pImage + 12, cbRiff - 4);
    RiffChunk c;
    PatternOrigin origin;
    bool bHead = false, bGrid = false, bGroove = false;
    bool abSeen[ROW_COUNT] = {};
    int nEntries = 0;
    int rc;
    while ((rc = reader.Next(c)) == 1) {
        if (c.fcc == kFccHead) {
            if (bHead) {
                strError = LoadStringResource(IDS_PATTERN_TWO_HEADERS);
                return false;
            }
            if (!ParseHead(c, d, strError))
                return false;
            bHead = true;
        } else if (c.fcc == kFccGrid) {
            if (bGrid) {
                strError = LoadStringResource(IDS_PATTERN_TWO_GRIDS);
                return false;
            }
            if (!ParseGrid(c, d, strError))
                return false;
            bGrid = true;
        } else if (c.fcc == kFccList && c.cbData >= 4 && RiffDword(c.pData) == kFccRow) {
            if (!ParseRow(c, ++nEntries, d, abSeen, strError))
                return false;
        } else if (c.fcc == kFccGroove) {
            if (bGroove) {
                strError = LoadStringResource(IDS_PATTERN_TWO_GROOVES);
                return false;
            }
            if (!ParseGroove(c, d, strError))
                return false;
            bGroove = true;
        } else if (c.fcc == kFccOrigin) {
            ParseOrigin(c, origin);
        }
    }
    if (rc < 0) {
        strError = LoadStringResource(IDS_PATTERN_RUNS_PAST_END);
        return false;
    }
    if (!bHead || !bGrid) {
        strError = LoadStringResource(bHead ? IDS_PATTERN_NO_GRID : IDS_PATTERN_NO_HEADER);
        return false;
    }
    for (int r = 0; r < ROW_COUNT; r++) {
        for (int s = 8 * d.nBars; s < PATTERN_STEPS; s++) {
            if (d.nGrid[r][s] != 0) {
                strError = FormatStringResource(IDS_PATTERN_NOTE_PAST_END, (int)(8 * d.nBars), s + 1, r + 1);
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
    const LONG nPeriod = d.nTempo > 0 ? NearestStepPeriod(d.nTempo) : d.nStepPeriod;
    for (int i = 0; i < 4; i++) {
        head[4 + i] = (BYTE)((DWORD)nPeriod >> (8 * i));
        head[8 + i] = (BYTE)((DWORD)d.nSpeedDivisor >> (8 * i));
        head[12 + i] = (BYTE)((DWORD)d.nBars >> (8 * i));
    }
    PutRiffChunk(body, kFccHead, head, sizeof(head));
    std::vector<BYTE> grid;
    for (int r = 0; r < ROW_COUNT; r++)
        for (int s = 0; s < PATTERN_STEPS; s++)
            PutDword(grid, (DWORD)d.nGrid[r][s]);
    PutRiffChunk(body, kFccGrid, grid.data(), grid.size());
    // Only a pattern with something the head cannot hold gets the chunk, so
    // one made by the period alone is written as it always was.
    if (d.nTempo > 0 || d.nSwing != SWING_STRAIGHT_PERCENT) {
        std::vector<BYTE> groove;
        PutDword(groove, (DWORD)d.nTempo);
        PutWord(groove, (WORD)d.nSwing);
        PutWord(groove, (WORD)d.nSwingNote);
        PutRiffChunk(body, kFccGroove, groove.data(), groove.size());
    }
    for (int r = 0; r < ROW_COUNT; r++) {
        const PatternRow& row = d.rows[r];
        std::vector<BYTE> list;
        PutDword(list, kFccRow);
        std::vector<BYTE> info;
        PutWord(info, (WORD)r);
        info.push_back((BYTE)row.nVolumePos);
        info.push_back((BYTE)row.nPanPos);
        PutRiffChunk(list, kFccRowInfo, info.data(), info.size());
        PutRiffChunk(list, kFccRowName, row.strName.c_str(), row.strName.size() + 1);
        if (!row.strResource.empty())
            PutRiffChunk(list, kFccRowResource, row.strResource.c_str(), row.strResource.size() + 1);
        else if (!row.waveImage.empty())
            PutRiffChunk(list, kFccRowWave, row.waveImage.data(), row.waveImage.size());
        if (row.nMidiNote >= 0 && row.nMidiNote <= 127) {
            BYTE bNote = (BYTE)row.nMidiNote;
            PutRiffChunk(list, kFccRowMidiNote, &bNote, 1);
        }
        PutRiffChunk(body, kFccList, list.data(), list.size());
    }
    if (pOrigin && !pOrigin->strPath.empty()) {
        std::vector<BYTE> origin(1, pOrigin->bModified ? 1 : 0);
        origin.insert(origin.end(), pOrigin->strPath.begin(), pOrigin->strPath.end());
        PutRiffChunk(body, kFccOrigin, origin.data(), origin.size());
    }
    std::vector<BYTE> image;
    size_t nForm = BeginRiffChunk(image, kFccRiff, kFccForm);
    image.insert(image.end(), body.begin(), body.end());
    EndRiffChunk(image, nForm);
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
        RiffDword(abHead) != kFccRiff || RiffDword(abHead + 8) != kFccForm) {
        close(fd);
        strError = LoadStringResource(IDS_PATTERN_NOT_A_PATTERN);
        return false;
    }
    // The form says where the pattern ends; whatever follows it is not ours
    // and is neither read nor held against the file.
    size_t cbForm = (size_t)RiffDword(abHead + 4) + 8;
    if (cbForm > kMaxFileSize) {
        close(fd);
        strError = FormatStringResource(IDS_PATTERN_TOO_LARGE, (int)(kMaxFileSize >> 20));
        return false;
    }
    std::vector<BYTE> image(std::min(cbForm, (size_t)st.st_size));
    bool bRead = ReadAt(fd, image.data(), image.size(), 0);
    close(fd);
    if (!bRead) {
        strError = LoadStringResource(IDS_PATTERN_NOT_READ);
        return false;
    }
    return ParsePatternImage(image.data(), image.size(), out, strError, pOrigin);
}

std::string SaveFailure(int nErr)
{
    return FormatStringResource(IDS_PATTERN_NOT_SAVED, std::strerror(nErr));
}

// The image through a replace that has begun (or could not begin): the old
// file stays as it was when anything fails.
bool WriteImage(CSafeReplace& replace, bool bBegun, const std::vector<BYTE>& image, std::string& strError)
{
    if (!bBegun) {
        strError = FormatStringResource(IDS_PATTERN_FOLDER_UNWRITABLE, std::strerror(errno));
        return false;
    }
    if (!replace.Write(image.data(), image.size()) || !replace.Commit()) {
        int nErr = errno;
        replace.Abandon();
        strError = SaveFailure(nErr);
        return false;
    }
    return true;
}

} // namespace

bool LoadPatternFile(const char* pszPath, PatternData& out, std::string& strError, PatternOrigin* pOrigin)
{
    int fd = open(pszPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        strError = FormatStringResource(IDS_PATTERN_CANNOT_OPEN, std::strerror(errno));
        return false;
    }
    return LoadPatternFd(fd, out, strError, pOrigin);
}

bool LoadPatternFileAt(int nDirFd, const char* pszName, PatternData& out, std::string& strError,
                       PatternOrigin* pOrigin)
{
    int fd = openat(nDirFd, pszName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        strError = FormatStringResource(IDS_PATTERN_CANNOT_OPEN, std::strerror(errno));
        return false;
    }
    return LoadPatternFd(fd, out, strError, pOrigin);
}

bool SavePatternFile(const char* pszPath, const PatternData& data, std::string& strError)
{
    CSafeReplace replace;
    bool bBegun = replace.Begin(pszPath);
    return WriteImage(replace, bBegun, BuildPatternImage(data), strError);
}

bool SavePatternFileAt(int nDirFd, const char* pszName, const PatternData& data, const PatternOrigin* pOrigin,
                       std::string& strError)
{
    // Whatever pszName is (a file, a link, nothing), it is replaced, and no
    // link is followed.
    CSafeReplace replace;
    bool bBegun = replace.BeginAt(nDirFd, pszName, 0600);
    return WriteImage(replace, bBegun, BuildPatternImage(data, pOrigin), strError);
}
