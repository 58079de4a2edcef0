#include "sound/RowSound.h"

#include "platform/acm/Acm.h"
#include "platform/acm/AcmFormat.h"
#include "platform/resources/Resources.h"
#include "wave/FileStream.h"
#include "wave/FormatConverter.h"
#include "wave/LittleEndian.h"
#include "wave/RiffChunks.h"
#include "wave/SndFileStream.h"
#include "wave/Wave.h"
#include "wave/WaveFormat.h"
#include "res/ResourceIds.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The pattern file refuses longer names.
const size_t kMaxNameBytes = 64;

// What a rate conversion may add to a sound's length.
const DWORD kRoundingFrames = 64;

std::vector<BYTE> BuildImage(const WAVEFORMATEX& wfx, const std::vector<BYTE>& data)
{
    std::vector<BYTE> out;
    out.reserve(44 + data.size() + 1);
    size_t nForm = BeginRiffChunk(out, MAKEFOURCC('R', 'I', 'F', 'F'), MAKEFOURCC('W', 'A', 'V', 'E'));
    size_t nFmt = BeginRiffChunk(out, MAKEFOURCC('f', 'm', 't', ' '));
    PutWord(out, wfx.wFormatTag);
    PutWord(out, wfx.nChannels);
    PutDword(out, wfx.nSamplesPerSec);
    PutDword(out, wfx.nAvgBytesPerSec);
    PutWord(out, wfx.nBlockAlign);
    PutWord(out, wfx.wBitsPerSample);
    if (wfx.wFormatTag != WAVE_FORMAT_PCM)
        PutWord(out, 0); // the size of what follows, as float formats have it
    EndRiffChunk(out, nFmt);
    PutRiffChunk(out, MAKEFOURCC('d', 'a', 't', 'a'), data.data(), data.size());
    EndRiffChunk(out, nForm);
    return out;
}

bool IsUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = (unsigned char)s[i];
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0 || (n > 0 && i + n >= s.size()))
            return false;
        for (int k = 1; k <= n; k++)
            if (((unsigned char)s[i + k] >> 6) != 2)
                return false;
        i += n + 1;
    }
    return true;
}

// INFO texts carry no encoding; one that is not UTF-8 is taken as Latin-1.
std::string ToUtf8(const std::string& s)
{
    if (IsUtf8(s))
        return s;
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += (char)c;
        } else {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// Control characters become spaces; the name is cut at a character
// boundary so it still fits a pattern file.
std::string FitName(const std::string& strText)
{
    std::string s = ToUtf8(strText);
    for (char& c : s)
        if ((unsigned char)c < 0x20 || c == 0x7F)
            c = ' ';
    s = Trim(s);
    if (s.size() > kMaxNameBytes) {
        size_t n = kMaxNameBytes;
        while (n > 0 && ((unsigned char)s[n] >> 6) == 2)
            n--;
        s = Trim(s.substr(0, n));
    }
    return s;
}

std::string FormatName(WORD wTag)
{
    ACMFORMATTAGDETAILS details = {};
    details.cbStruct = sizeof(details);
    details.dwFormatTag = wTag;
    if (acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG) == 0 && details.szFormatTag[0])
        return details.szFormatTag;
    char sz[32];
    std::snprintf(sz, sizeof(sz), "format 0x%04X", wTag);
    return sz;
}

// Why a file cannot be read at all, or "" when it can.
std::string CheckReadable(const char* pszPath)
{
    int fd = open(pszPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string("The file cannot be opened: ") + std::strerror(errno) + ".";
    struct stat st;
    bool bRegular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    if (!bRegular)
        return "It is not a file.";
    if (st.st_size == 0)
        return "The file is empty.";
    if ((unsigned long long)st.st_size > 0xFFFFFFFFull)
        return "The file is too large to be a wave file.";
    return std::string();
}

// The format a row keeps a sound in: its own rate up to ROWSOUND_MAX_RATE,
// 24-bit where it had more than 16 bits, float where it was float, else
// 16-bit; mono or stereo.
void GetRowFormat(const WAVEFORMATEX* pwfx, WAVEFORMATEX* pwfxRow)
{
    const WORD wChannels = pwfx->nChannels == 1 ? 1 : 2;
    const PcmKind kind = GetPcmKind(pwfx);
    WORD wBits = kind == PCMKIND_S24 || kind == PCMKIND_S32 ? 24 : kind == PCMKIND_F32 ? 32 : 16;
    InitPcmFormat(pwfxRow, std::clamp<DWORD>(pwfx->nSamplesPerSec, ACM_MIN_RATE, ROWSOUND_MAX_RATE), wBits, wChannels);
    if (kind == PCMKIND_F32)
        pwfxRow->wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
}

// The sound of pSource (in pwfx) as a row holds it (GetRowFormat), cut to
// the row's limit. failure says, once the sound is read, why it is not the
// whole file ("" when it is).
int ConvertForRow(CWaveStream* pSource, const WAVEFORMATEX* pwfx, std::vector<BYTE>& data, WAVEFORMATEX& wfxRow,
                  std::string& strError, const std::function<std::string()>& failure)
{
    GetRowFormat(pwfx, &wfxRow);
    CFormatConverter converter(pwfx, &wfxRow, pSource, FALSE);
    if (!converter.IsOpen()) {
        strError = "TAKTwerk cannot convert its sound (" + FormatName(pwfx->wFormatTag) + ", " +
                   std::to_string(pwfx->nSamplesPerSec) + " Hz, " + std::to_string(pwfx->nChannels) +
                   (pwfx->nChannels == 1 ? " channel)." : " channels).");
        return ROWSOUND_FAILED;
    }
    // A header whose byte rate understates the data must not make the row
    // hold more than its limit; a little over is rounding in the conversion,
    // and is cut, so the row holds what every later load accepts.
    const DWORD cbLimit = RowSoundMaxFrames(wfxRow.nSamplesPerSec) * wfxRow.nBlockAlign;
    const DWORD cbRounding = kRoundingFrames * wfxRow.nBlockAlign;
    data.assign(cbLimit + cbRounding + wfxRow.nBlockAlign, 0);
    DWORD cbGot = 0, cbRead = 1;
    while (cbRead && cbGot < data.size()) {
        cbRead = converter.Read(data.data() + cbGot, (DWORD)data.size() - cbGot);
        cbGot += cbRead;
    }
    if (cbGot > cbLimit + cbRounding)
        return ROWSOUND_TOO_LONG;
    strError = failure();
    if (!strError.empty())
        return ROWSOUND_FAILED;
    cbGot = std::min(cbGot, cbLimit);
    cbGot -= cbGot % wfxRow.nBlockAlign;
    if (!cbGot) {
        strError = "The file holds no sound that TAKTwerk can read.";
        return ROWSOUND_FAILED;
    }
    data.resize(cbGot);
    return ROWSOUND_OK;
}

// FLAC, Ogg, Opus, AIFF, CAF and MP3, decoded by libsndfile; the frames
// they state are held to the row's limit before anything is decoded, and
// what is decoded is held to it again.
int MakeRowSoundFromSoundFile(int fd, DWORD cbFile, const char* pszPath, RowSound& out, std::string& strError)
{
    CFileStream file(fd, 0, cbFile);
    CSndFileStream sound(&file, FALSE, 0); // 24 bits where the file has more than 16
    if (!sound.IsOpen()) {
        strError = "The file " + sound.GetError() + ".";
        return ROWSOUND_FAILED;
    }
    const SoundFileInfo& info = sound.GetInfo();
    if (!RowSoundFits(info.nFrames, info.dwRate))
        return ROWSOUND_TOO_LONG;
    std::vector<BYTE> data;
    WAVEFORMATEX wfxRow;
    int nResult = ConvertForRow(&sound, sound.GetFormat(), data, wfxRow, strError, [&sound, &file]() {
        if (file.IsCutShort())
            return LoadStringResource(IDS_FILE_CUT_SHORT);
        return sound.IsDamaged() ? "The file " + sound.GetError() + "." : std::string();
    });
    if (nResult != ROWSOUND_OK)
        return nResult;
    out.image = BuildImage(wfxRow, data);
    out.strName = MakeRowName(info.strTitle.empty() ? nullptr : info.strTitle.c_str(), pszPath);
    return ROWSOUND_OK;
}

} // namespace

DWORD RowSoundMaxFrames(DWORD dwRate)
{
    return ROWSOUND_MAX_SECONDS * dwRate;
}

BOOL RowSoundFits(ULONGLONG nFrames, DWORD dwRate)
{
    return dwRate != 0 && nFrames <= RowSoundMaxFrames(dwRate);
}

std::string MakeRowName(const char* pszTitle, const char* pszPath)
{
    std::string strName = pszTitle ? FitName(pszTitle) : std::string();
    if (!strName.empty())
        return strName;
    std::string strFile = pszPath ? pszPath : "";
    size_t nSlash = strFile.rfind('/');
    if (nSlash != std::string::npos)
        strFile.erase(0, nSlash + 1);
    size_t nDot = strFile.rfind('.');
    if (nDot != std::string::npos && nDot > 0)
        strFile.erase(nDot);
    return FitName(strFile);
}

int MakeRowSound(const char* pszPath, RowSound& out, std::string& strError)
{
    strError = CheckReadable(pszPath);
    if (!strError.empty())
        return ROWSOUND_FAILED;
    // The header first, and of the sound only what the row can take: a long
    // file is refused without being read.
    CReadOnlyFile file(pszPath);
    if (file.GetFd() < 0) {
        strError = "The file cannot be read.";
        return ROWSOUND_FAILED;
    }
    CFileStream image(file.GetFd(), 0, file.m_cbSize);
    BYTE abHead[16] = {};
    if (SniffSoundFile(abHead, image.Read(abHead, sizeof(abHead))) != SOUNDFILE_NONE)
        return MakeRowSoundFromSoundFile(file.GetFd(), file.m_cbSize, pszPath, out, strError);
    image.Seek(0, STREAM_SEEK_SET);
    CWave wave(0, nullptr);
    DWORD dwDataOffset = 0;
    if (!ReadWaveLayout(&image, wave, &dwDataOffset)) {
        strError = "It is not a wave file, or the file is damaged.";
        return ROWSOUND_FAILED;
    }
    const WAVEFORMATEX* pwfx = wave.m_pFormat;
    if (!pwfx->nAvgBytesPerSec || !pwfx->nChannels || !pwfx->nSamplesPerSec || !wave.m_cbData) {
        strError = wave.m_cbData ? "The file's sound format is damaged." : "The file holds no sound.";
        return ROWSOUND_FAILED;
    }
    // PCM counts its frames exactly; a compressed file's byte rate only
    // estimates them, so it is held to the limit once it is decoded.
    if (pwfx->wFormatTag == WAVE_FORMAT_PCM && pwfx->nBlockAlign
            ? !RowSoundFits(wave.m_cbData / pwfx->nBlockAlign, pwfx->nSamplesPerSec)
            : (ULONGLONG)wave.m_cbData * pwfx->nSamplesPerSec / pwfx->nAvgBytesPerSec >
                  RowSoundMaxFrames(pwfx->nSamplesPerSec) + kRoundingFrames)
        return ROWSOUND_TOO_LONG;

    std::unique_ptr<CFileStream> pData(new CFileStream(file.GetFd(), dwDataOffset, wave.m_cbData));
    std::vector<BYTE> data;
    WAVEFORMATEX wfxRow;
    int nResult = ConvertForRow(pData.get(), pwfx, data, wfxRow, strError,
                                [&pData]() { return pData->IsCutShort() ? LoadStringResource(IDS_FILE_CUT_SHORT) : std::string(); });
    if (nResult != ROWSOUND_OK)
        return nResult;
    int nTitle = FindInfoId("INAM");
    const CWaveString* pTitle = nTitle >= 0 ? wave.m_apInfo[nTitle] : nullptr;
    out.image = BuildImage(wfxRow, data);
    out.strName = MakeRowName(pTitle ? pTitle->c_str() : nullptr, pszPath);
    return ROWSOUND_OK;
}
