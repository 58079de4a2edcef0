#include "editor/model/MidiFile.h"

#include "editor/model/GmDrumNotes.h"
#include "editor/model/PatternRender.h"
#include "wave/FileUtil.h"
#include "wave/SaveTemp.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void PutBig(std::vector<BYTE>& out, DWORD v, int nBytes)
{
    for (int i = nBytes - 1; i >= 0; i--)
        out.push_back((BYTE)(v >> (8 * i)));
}

// A variable-length quantity: seven bits a byte, the high bit on all but the last.
void PutVarLen(std::vector<BYTE>& out, DWORD v)
{
    BYTE ab[5];
    int n = 0;
    do {
        ab[n++] = (BYTE)(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1)
        out.push_back(ab[--n] | 0x80);
    out.push_back(ab[0]);
}

void PutMeta(std::vector<BYTE>& track, DWORD dwDelta, BYTE bType, const void* p, DWORD cb)
{
    PutVarLen(track, dwDelta);
    track.push_back(0xFF);
    track.push_back(bType);
    PutVarLen(track, cb);
    const BYTE* pb = (const BYTE*)p;
    track.insert(track.end(), pb, pb + cb);
}

void PutTrack(std::vector<BYTE>& out, const std::vector<BYTE>& track)
{
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBig(out, (DWORD)track.size(), 4);
    out.insert(out.end(), track.begin(), track.end());
}

bool RowHasHits(const PatternData& data, int nRow)
{
    for (int s = 0; s < 8 * data.nBars && s < PATTERN_STEPS; s++)
        if (data.nGrid[nRow][s] != 0)
            return true;
    return false;
}

std::vector<BYTE> ConductorTrack(const PatternData& data, DWORD dwEnd)
{
    std::vector<BYTE> track;
    DWORD us = GetMidiQuarterMicroseconds(data);
    BYTE abTempo[3] = {(BYTE)(us >> 16), (BYTE)(us >> 8), (BYTE)us};
    PutMeta(track, 0, 0x51, abTempo, 3);
    // 4/4, a click every quarter, eight thirty-seconds to the quarter.
    const BYTE abMeter[4] = {4, 2, 24, 8};
    PutMeta(track, 0, 0x58, abMeter, 4);
    PutMeta(track, dwEnd, 0x2F, nullptr, 0);
    return track;
}

std::vector<BYTE> RowTrack(const PatternData& data, int nRow, int nLoops, DWORD dwEnd)
{
    std::vector<BYTE> track;
    const PatternRow& row = data.rows[nRow];
    std::string strName = row.strName.empty() ? "Row " + std::to_string(nRow + 1) : row.strName;
    PutMeta(track, 0, 0x03, strName.data(), (DWORD)strName.size());
    const BYTE bNote = (BYTE)RowMidiNote(nRow, row);
    const DWORD dwStep = GetMidiStepTicks(data);
    const int nSteps = 8 * data.nBars;
    DWORD dwNow = 0;
    for (int p = 0; p < nLoops; p++) {
        for (int s = 0; s < nSteps; s++) {
            if (data.nGrid[nRow][s] == 0)
                continue;
            DWORD dwAt = (DWORD)(p * nSteps + s) * dwStep;
            PutVarLen(track, dwAt - dwNow);
            track.insert(track.end(), {(BYTE)(0x90 | GM_DRUM_CHANNEL), bNote, (BYTE)g_nVelocityByLevel[HIT_NORMAL]});
            PutVarLen(track, MIDI_NOTE_TICKS);
            track.insert(track.end(), {(BYTE)(0x80 | GM_DRUM_CHANNEL), bNote, 0x40});
            dwNow = dwAt + MIDI_NOTE_TICKS;
        }
    }
    PutMeta(track, dwEnd - dwNow, 0x2F, nullptr, 0);
    return track;
}

} // namespace

DWORD GetMidiStepTicks(const PatternData& data)
{
    return data.nSpeedDivisor == 2 ? MIDI_TICKS_PER_QUARTER / 4 : MIDI_TICKS_PER_QUARTER / 2;
}

DWORD GetMidiQuarterMicroseconds(const PatternData& data)
{
    // The interval the sequencer steps at, times the steps of a quarter.
    DWORD dwStepsPerQuarter = MIDI_TICKS_PER_QUARTER / GetMidiStepTicks(data);
    return (DWORD)GetStepInterval(data) * 1000u * dwStepsPerQuarter;
}

std::vector<BYTE> BuildMidiImage(const PatternData& data, int nLoops)
{
    if (nLoops < 1)
        nLoops = 1;
    const DWORD dwEnd = (DWORD)nLoops * 8 * (DWORD)data.nBars * GetMidiStepTicks(data);
    std::vector<std::vector<BYTE>> tracks;
    tracks.push_back(ConductorTrack(data, dwEnd));
    for (int r = 0; r < PATTERN_ROWS; r++)
        if (RowHasHits(data, r) && RowMidiNote(r, data.rows[r]) >= 0)
            tracks.push_back(RowTrack(data, r, nLoops, dwEnd));
    std::vector<BYTE> image = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    PutBig(image, (DWORD)tracks.size(), 2);
    PutBig(image, MIDI_TICKS_PER_QUARTER, 2);
    for (const std::vector<BYTE>& track : tracks)
        PutTrack(image, track);
    return image;
}

bool SaveMidiFile(const char* pszPath, const PatternData& data, int nLoops, std::string& strError)
{
    std::vector<BYTE> image = BuildMidiImage(data, nLoops);
    std::string strPath = ResolveSavePath(pszPath);
    size_t nSlash = strPath.rfind('/');
    std::string strDir = nSlash == std::string::npos ? "." : (nSlash == 0 ? "/" : strPath.substr(0, nSlash));
    std::string strName = nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
    auto fail = [&strError](const char* pszWhat, int nErr) {
        strError = std::string(pszWhat) + std::strerror(nErr) + ".";
        return false;
    };
    int nDirFd = open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nDirFd < 0)
        return fail("The MIDI file cannot be written to this folder: ", errno);
    struct stat st;
    mode_t mode = 0666;
    if (fstatat(nDirFd, strName.c_str(), &st, 0) == 0) {
        if (S_ISDIR(st.st_mode)) {
            close(nDirFd);
            return fail("The MIDI file cannot be written: ", EISDIR);
        }
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    RemoveStaleSaveTemps(nDirFd, strName);
    std::string strTemp;
    int fd = CreateSaveTemp(nDirFd, strName, strTemp);
    if (fd < 0) {
        int nErr = errno;
        close(nDirFd);
        return fail("The MIDI file cannot be written to this folder: ", nErr);
    }
    fchmod(fd, mode);
    int nErr = 0;
    size_t put = 0;
    while (put < image.size()) {
        ssize_t n = write(fd, image.data() + put, image.size() - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            nErr = n < 0 ? errno : EIO;
            break;
        }
        put += (size_t)n;
    }
    if (nErr == 0 && fsync(fd) != 0)
        nErr = errno;
    if (close(fd) != 0 && nErr == 0)
        nErr = errno;
    if (nErr == 0 && renameat(nDirFd, strTemp.c_str(), nDirFd, strName.c_str()) != 0)
        nErr = errno;
    if (nErr != 0)
        unlinkat(nDirFd, strTemp.c_str(), 0);
    close(nDirFd);
    if (nErr != 0)
        return fail("The MIDI file could not be written: ", nErr);
    return true;
}
