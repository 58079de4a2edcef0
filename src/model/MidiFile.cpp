#include "model/MidiFile.h"

#include "model/GmDrumNotes.h"
#include "model/HitLevels.h"
#include "sound/BuiltInSamples.h"
#include "wave/FileUtil.h"
#include "wave/SaveTemp.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <strings.h>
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
    // The swing in ticks: a step of one tick's length at dwStep "frames" a
    // second places each note where the sound has it.
    StepTiming swing = MakeStepTiming(data.nStepPeriod, data.nSpeedDivisor, data.nTempo, data.nSwing, data.nSwingNote);
    swing.nNum = 1;
    swing.nDen = 1;
    DWORD dwNow = 0;
    for (int p = 0; p < nLoops; p++) {
        for (int s = 0; s < nSteps; s++) {
            if (data.nGrid[nRow][s] == 0)
                continue;
            DWORD dwAt = (DWORD)(p * nSteps) * dwStep + (DWORD)StepTimingFrame(swing, s, dwStep);
            PutVarLen(track, dwAt - dwNow);
            track.insert(track.end(), {(BYTE)(0x90 | GM_DRUM_CHANNEL), bNote, (BYTE)HitVelocity(data.nGrid[nRow][s])});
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
    // The exact tempo where the pattern has one; else the interval the
    // sequencer steps at, times the steps of a quarter.
    if (data.nTempo > 0)
        return (DWORD)((6000000000ULL * 2 + data.nTempo) / (2ULL * data.nTempo));
    DWORD dwStepsPerQuarter = MIDI_TICKS_PER_QUARTER / GetMidiStepTicks(data);
    LONG nDivisor = data.nSpeedDivisor > 0 ? data.nSpeedDivisor : 1;
    DWORD dwInterval = (DWORD)std::max<LONG>(1, data.nStepPeriod / nDivisor);
    return dwInterval * 1000u * dwStepsPerQuarter;
}

std::vector<BYTE> BuildMidiImage(const PatternData& data, int nLoops)
{
    if (nLoops < 1)
        nLoops = 1;
    const DWORD dwEnd = (DWORD)nLoops * 8 * (DWORD)data.nBars * GetMidiStepTicks(data);
    std::vector<std::vector<BYTE>> tracks;
    tracks.push_back(ConductorTrack(data, dwEnd));
    for (int r = 0; r < ROW_COUNT; r++)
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

// --- reading ------------------------------------------------------------------

namespace {

// A file this large is no drum pattern; it is refused before it is read.
const size_t kMaxMidiFile = 16u << 20;

struct MidiEvent
{
    uint64_t qwTick;
    BYTE bStatus; // channel status, or 0xFF meta, 0xF0 sysex
    BYTE bMeta;
    const BYTE* pData;
    DWORD cbData;
};

DWORD GetBig(const BYTE* p, int n)
{
    DWORD v = 0;
    for (int i = 0; i < n; i++)
        v = (v << 8) | p[i];
    return v;
}

bool ReadVarLen(const BYTE* p, size_t cb, size_t& i, DWORD& v)
{
    v = 0;
    for (int n = 0; n < 4; n++) {
        if (i >= cb)
            return false;
        BYTE c = p[i++];
        v = (v << 7) | (c & 0x7F);
        if (!(c & 0x80))
            return true;
    }
    return false;
}

// Calls fn for every event of one track; false when the track is damaged.
// Running status carries over meta events and sysex as many writers expect.
bool WalkTrack(const BYTE* p, size_t cb, const std::function<void(const MidiEvent&)>& fn)
{
    size_t i = 0;
    uint64_t qwTick = 0;
    BYTE bRunning = 0;
    while (i < cb) {
        DWORD dwDelta;
        if (!ReadVarLen(p, cb, i, dwDelta) || i >= cb)
            return false;
        qwTick += dwDelta;
        MidiEvent e = {qwTick, 0, 0, nullptr, 0};
        BYTE c = p[i];
        if (c == 0xFF || c == 0xF0 || c == 0xF7) {
            e.bStatus = c == 0xFF ? 0xFF : 0xF0;
            i++;
            if (c == 0xFF) {
                if (i >= cb)
                    return false;
                e.bMeta = p[i++];
            }
            DWORD dwLen;
            if (!ReadVarLen(p, cb, i, dwLen) || dwLen > cb - i)
                return false;
            e.pData = p + i;
            e.cbData = dwLen;
            i += dwLen;
            fn(e);
            if (c == 0xFF && e.bMeta == 0x2F)
                return true; // what follows the end of a track is not part of it
            continue;
        }
        if (c & 0x80) {
            if (c >= 0xF0)
                return false; // no system messages inside a file
            bRunning = c;
            i++;
        } else if (!bRunning) {
            return false;
        }
        size_t n = (bRunning & 0xE0) == 0xC0 ? 1 : 2; // program change and channel pressure have one
        if (n > cb - i)
            return false;
        for (size_t k = 0; k < n; k++)
            if (p[i + k] & 0x80)
                return false;
        e.bStatus = bRunning;
        e.pData = p + i;
        e.cbData = (DWORD)n;
        i += n;
        fn(e);
    }
    return true;
}

struct MidiTrackRef
{
    const BYTE* p;
    DWORD cb;
};

std::string DrumLabel(int nNote)
{
    const char* pszName = GmDrumName(nNote);
    return std::to_string(nNote) + (pszName ? std::string(" (") + pszName + ")" : "");
}

int RowOfTrackName(const std::string& strName)
{
    for (int r = 0; r < ROW_COUNT; r++)
        if (!strName.empty() && strcasecmp(strName.c_str(), g_aBuiltInSamples[r].pszName) == 0)
            return r;
    return -1;
}

int RowOfNote(int nNote)
{
    for (int r = 0; r < ROW_COUNT; r++)
        if (GmNoteOfResource(g_aBuiltInSamples[r].pszResource) == nNote)
            return r;
    return -1;
}

std::string Notes(int n)
{
    return n == 1 ? "1 note" : std::to_string(n) + " notes";
}

// The steps of a reading of the notes in ticks: a step of an eighth (or a
// sixteenth) at a "rate" of one frame a tick, swung as the sequencer swings
// a pattern of such steps.
StepTiming TickTiming(DWORD dwDivision, bool bSixteenths, LONG nSwing, LONG nSwingNote)
{
    StepTiming t = MakeStepTiming(1000, bSixteenths ? 2 : 1, 0, nSwing, nSwingNote);
    t.nNum = dwDivision;
    t.nDen = bSixteenths ? 4 : 2;
    return t;
}

// How well a reading places the notes: the notes within a few ticks of a
// step, the sum of their squared distances, how many of them lie on a step
// the swing moves, and whether one of those is not later than the step's
// straight place (then the swing does not explain it).
struct Fit
{
    LONGLONG nFit = 0;
    double dSquares = 0;
    LONGLONG nMoved = 0;
    bool bNotLate = false;
};

// anCounts: how many notes lie at each tick of a quarter note, which holds
// a whole number of the reading's swung pairs, as a bar holds of quarters.
Fit FitOf(const std::vector<LONGLONG>& anCounts, const StepTiming& timing, LONGLONG nPair, LONGLONG nNear)
{
    StepTiming straight = timing;
    straight.nSwingSteps = 0;
    Fit fit;
    for (LONGLONG nTick = 0; nTick < (LONGLONG)anCounts.size(); nTick++) {
        const LONGLONG nCount = anCounts[nTick];
        if (!nCount)
            continue;
        const LONGLONG nPos = nTick % nPair;
        const LONGLONG nStep = StepTimingNearestStep(timing, nPos, 1);
        const LONGLONG nAt = StepTimingFrame(timing, nStep, 1);
        const LONGLONG nOff = nPos - nAt;
        if (std::llabs(nOff) > nNear)
            continue;
        fit.nFit += nCount;
        fit.dSquares += (double)nCount * (double)(nOff * nOff);
        const LONGLONG nStraightAt = StepTimingFrame(straight, nStep, 1);
        if (nAt != nStraightAt) {
            fit.nMoved += nCount;
            fit.bNotLate |= nPos <= nStraightAt;
        }
    }
    return fit;
}

struct SwingReading
{
    bool bSixteenths = false;
    LONG nSwing = SWING_STRAIGHT_PERCENT;
    LONG nSwingNote = 16;
};

// A swing that explains the notes off the straight grid: the off-beats of
// swung pairs, all late by what one swing of 51..75 % gives, within a few
// ticks either way. The reading that places the most notes that near, and
// of those the nearest, is taken when it leaves at most a tenth of the
// notes off the straight grid unexplained, or, where the straight grid has
// them all that near, when it places them nearer still (or on eighths where
// the straight grid needs sixteenths: a shuffle of 75 % is the same notes).
// Otherwise the notes stay straight (nSwing 50) as they always were.
SwingReading FindSwing(const std::vector<uint64_t>& ticks, DWORD dwDivision, double dBar, bool bStraightSixteenths,
                       bool bFileFitsTwoBars)
{
    SwingReading straight;
    straight.bSixteenths = bStraightSixteenths;
    // A swung pair lasts a quarter or an eighth: the bar must hold whole quarters.
    if (ticks.empty() || dwDivision % 4 != 0 || std::fmod(dBar, (double)dwDivision) != 0)
        return straight;
    std::vector<LONGLONG> anCounts(dwDivision);
    for (uint64_t qwTick : ticks)
        anCounts[qwTick % dwDivision]++;
    const LONGLONG nNotes = (LONGLONG)ticks.size();
    const LONGLONG nLast = (LONGLONG)*std::max_element(ticks.begin(), ticks.end());
    const LONGLONG nNear = std::max<LONGLONG>(1, dwDivision / 24);
    auto pairOf = [&](const StepTiming& t) {
        return (LONGLONG)dwDivision * 2 * t.nSwingSteps / t.nDen;
    };

    const Fit straightFit = FitOf(anCounts, TickTiming(dwDivision, bStraightSixteenths, SWING_STRAIGHT_PERCENT, 16),
                                  dwDivision, nNear);
    const LONGLONG nOffStraight = nNotes - straightFit.nFit;

    // Eighths first, as the straight reading prefers them.
    const struct
    {
        bool bSixteenths;
        LONG nSwingNote;
    } kinds[] = {{false, 8}, {true, 16}, {true, 8}};
    SwingReading best = straight;
    Fit bestFit;
    for (const auto& kind : kinds) {
        if (kind.bSixteenths && !bFileFitsTwoBars)
            continue;
        for (LONG nSwing = SWING_STRAIGHT_PERCENT + 1; nSwing <= SWING_MAX_PERCENT; nSwing++) {
            const StepTiming timing = TickTiming(dwDivision, kind.bSixteenths, nSwing, kind.nSwingNote);
            // Sixteenths hold two bars: the last note must fall on a step of them.
            if (kind.bSixteenths &&
                (double)StepTimingFrame(timing, StepTimingNearestStep(timing, nLast, 1), 1) >= 2 * dBar)
                continue;
            const Fit fit = FitOf(anCounts, timing, pairOf(timing), nNear);
            if (fit.nMoved == 0 || fit.bNotLate)
                continue;
            if (fit.nFit > bestFit.nFit || (fit.nFit == bestFit.nFit && fit.dSquares < bestFit.dSquares)) {
                bestFit = fit;
                best = {kind.bSixteenths, nSwing, kind.nSwingNote};
            }
        }
    }
    if (bestFit.nFit == 0 || nNotes - bestFit.nFit > nOffStraight / 10)
        return straight;
    if (nOffStraight == 0 && !(bestFit.dSquares < straightFit.dSquares ||
                               (bestFit.dSquares == straightFit.dSquares && bStraightSixteenths && !best.bSixteenths)))
        return straight;
    return best;
}

} // namespace

bool IsMidiImage(const BYTE* pImage, size_t cbImage)
{
    return cbImage >= 4 && memcmp(pImage, "MThd", 4) == 0;
}

bool ParseMidiImage(const BYTE* pImage, size_t cbImage, PatternData& out, std::vector<std::string>& notPlaced,
                    std::string& strError)
{
    if (!IsMidiImage(pImage, cbImage)) {
        strError = "The file is not a standard MIDI file.";
        return false;
    }
    DWORD cbHeader = cbImage >= 8 ? GetBig(pImage + 4, 4) : 0;
    if (cbImage < 14 || cbHeader < 6 || cbHeader > cbImage - 8) {
        strError = "The MIDI file is cut short: its header is incomplete.";
        return false;
    }
    const DWORD dwFormat = GetBig(pImage + 8, 2);
    const DWORD dwDivision = GetBig(pImage + 12, 2);
    if (dwFormat > 2) {
        strError = "The MIDI file is damaged: its header gives format " + std::to_string(dwFormat) + ".";
        return false;
    }
    if (dwFormat == 2) {
        strError = "The MIDI file holds separate songs (format 2); TAKTwerk reads files of format 0 and 1.";
        return false;
    }
    if (dwDivision & 0x8000) {
        strError = "The MIDI file counts its time in video frames; TAKTwerk reads files that count in beats.";
        return false;
    }
    if (dwDivision == 0) {
        strError = "The MIDI file is damaged: its header gives no ticks to the beat.";
        return false;
    }

    // The tracks; chunks of other kinds are skipped, as the format asks.
    std::vector<MidiTrackRef> tracks;
    size_t at = 8 + cbHeader;
    while (cbImage - at >= 8) {
        DWORD cbChunk = GetBig(pImage + at + 4, 4);
        if (cbChunk > cbImage - at - 8) {
            strError = "The MIDI file is cut short: track " + std::to_string(tracks.size() + 1) + " runs past its end.";
            return false;
        }
        if (memcmp(pImage + at, "MTrk", 4) == 0)
            tracks.push_back({pImage + at + 8, cbChunk});
        at += 8 + (size_t)cbChunk;
    }
    if (tracks.empty()) {
        strError = "The MIDI file holds no tracks.";
        return false;
    }

    // First pass: tempo, meter, the track names, which channels hold notes
    // and how long the file is.
    uint64_t qwTempoTick = UINT64_MAX, qwMeterTick = UINT64_MAX, qwEnd = 0;
    DWORD dwQuarterUs = 500000; // the format's default: 120 beats a minute
    int nNumerator = 4, nDenominatorLog = 2;
    bool bChanges = false;
    DWORD adwChannelNotes[16] = {};
    std::vector<std::string> names(tracks.size());
    for (size_t t = 0; t < tracks.size(); t++) {
        bool bOk = WalkTrack(tracks[t].p, tracks[t].cb, [&](const MidiEvent& e) {
            qwEnd = std::max(qwEnd, e.qwTick);
            if (e.bStatus == 0xFF && e.bMeta == 0x51 && e.cbData == 3) {
                if (e.qwTick < qwTempoTick) {
                    bChanges |= qwTempoTick != UINT64_MAX;
                    qwTempoTick = e.qwTick;
                    dwQuarterUs = GetBig(e.pData, 3);
                } else {
                    bChanges |= GetBig(e.pData, 3) != dwQuarterUs;
                }
            } else if (e.bStatus == 0xFF && e.bMeta == 0x58 && e.cbData >= 2) {
                if (e.qwTick < qwMeterTick) {
                    bChanges |= qwMeterTick != UINT64_MAX;
                    qwMeterTick = e.qwTick;
                    nNumerator = e.pData[0];
                    nDenominatorLog = e.pData[1];
                } else {
                    bChanges |= e.pData[0] != nNumerator || e.pData[1] != nDenominatorLog;
                }
            } else if (e.bStatus == 0xFF && e.bMeta == 0x03 && names[t].empty()) {
                names[t].assign((const char*)e.pData, e.cbData);
            } else if ((e.bStatus & 0xF0) == 0x90 && e.pData[1] > 0) {
                adwChannelNotes[e.bStatus & 0x0F]++;
            }
        });
        if (!bOk) {
            strError = "The MIDI file is damaged: track " + std::to_string(t + 1) + " holds bytes that are no MIDI events.";
            return false;
        }
    }
    if (nNumerator < 1 || nDenominatorLog > 6 || dwQuarterUs == 0) {
        strError = "The MIDI file is damaged: its meter or tempo is not one a piece can have.";
        return false;
    }
    int nChannel = -1, nChannels = 0;
    for (int ch = 0; ch < 16; ch++)
        if (adwChannelNotes[ch])
            nChannels++, nChannel = nChannel < 0 ? ch : nChannel;
    if (adwChannelNotes[GM_DRUM_CHANNEL])
        nChannel = GM_DRUM_CHANNEL;
    else if (nChannels > 1)
        nChannel = -2;
    if (nChannel == -1) {
        strError = "The MIDI file holds no notes.";
        return false;
    }
    if (nChannel == -2) {
        strError = "The MIDI file has no drum part: its notes lie on several channels and none on channel 10.";
        return false;
    }

    // Second pass: the drum notes of the first four bars.
    struct Hit
    {
        uint64_t qwTick;
        int nNote;
        int nVelocity;
        size_t nTrack;
    };
    const double dBar = (double)nNumerator * 4.0 * dwDivision / (double)(1 << nDenominatorLog);
    const uint64_t qwLimit = (uint64_t)std::ceil(4 * dBar);
    std::vector<Hit> hits;
    int nLate = 0;
    for (size_t t = 0; t < tracks.size(); t++) {
        WalkTrack(tracks[t].p, tracks[t].cb, [&](const MidiEvent& e) {
            if (e.bStatus != (0x90 | nChannel) || e.pData[1] == 0)
                return;
            if (e.qwTick >= qwLimit)
                nLate++;
            else
                hits.push_back({e.qwTick, e.pData[0], e.pData[1], t});
        });
    }

    // Eighths, unless notes sit on sixteenths and the file fits two bars.
    const double dEighth = dwDivision / 2.0, dSixteenth = dwDivision / 4.0;
    auto offGrid = [&](uint64_t qwTick, double dStep) {
        double dPos = std::fmod((double)qwTick, dBar);
        return std::fabs(dPos - std::round(dPos / dStep) * dStep) > dStep / 4;
    };
    const bool bFileFitsTwoBars = nLate == 0 && (double)qwEnd <= 2 * dBar + dSixteenth;
    bool bSixteenths = false, bBeyondTwo = !bFileFitsTwoBars;
    for (const Hit& h : hits) {
        if (offGrid(h.qwTick, dEighth) && !offGrid(h.qwTick, dSixteenth))
            bSixteenths = true;
        if ((double)h.qwTick >= 2 * dBar - dSixteenth / 2)
            bBeyondTwo = true;
    }
    bSixteenths = bSixteenths && !bBeyondTwo;
    std::vector<uint64_t> ticks;
    ticks.reserve(hits.size());
    for (const Hit& h : hits)
        ticks.push_back(h.qwTick);
    const SwingReading swing = FindSwing(ticks, dwDivision, dBar, bSixteenths, bFileFitsTwoBars);
    const bool bSwung = swing.nSwing != SWING_STRAIGHT_PERCENT;
    bSixteenths = swing.bSixteenths;
    const StepTiming swingTiming = TickTiming(dwDivision, bSixteenths, swing.nSwing, swing.nSwingNote);
    const double dStep = bSixteenths ? dSixteenth : dEighth;
    const int nStepsPerBar = bSixteenths ? 16 : 8;
    const int nMaxBars = bSixteenths ? 2 : 4;

    auto pData = std::make_unique<PatternData>();
    PatternData& d = *pData;
    for (int r = 0; r < ROW_COUNT; r++)
        SetBuiltInSound(r, d.rows[r]);
    int nOffGrid = 0, nLongBar = 0, nLastBar = 0;
    std::map<int, int> noRow;
    // Each cell's loudest note so far: of two on one cell, the louder sets the level.
    BYTE abLoudest[ROW_COUNT][PATTERN_STEPS] = {};
    for (const Hit& h : hits) {
        int nBar = (int)std::floor((double)h.qwTick / dBar);
        long nStep;
        if (bSwung) {
            // The bar holds whole quarters, so the swung pairs start afresh in each.
            const LONGLONG nBarTicks = (LONGLONG)dBar;
            const LONGLONG nPos = (LONGLONG)(h.qwTick % (uint64_t)nBarTicks);
            nStep = (long)StepTimingNearestStep(swingTiming, nPos, 1);
            const LONGLONG nAt = StepTimingFrame(swingTiming, nStep, 1);
            if ((double)std::llabs(nPos - nAt) > dStep / 4) {
                nOffGrid++;
                continue;
            }
            if (nAt >= nBarTicks) { // the next bar's first beat
                nBar++;
                nStep = 0;
            }
        } else {
            double dPos = (double)h.qwTick - nBar * dBar;
            nStep = std::lround(dPos / dStep);
            if (std::fabs(dPos - nStep * dStep) > dStep / 4) {
                nOffGrid++;
                continue;
            }
            if (nStep > 0 && nStep * dStep >= dBar - dStep / 4) { // rounded onto the next bar's first beat
                nBar++;
                nStep = 0;
            }
        }
        if (nBar >= nMaxBars) {
            nLate++;
            continue;
        }
        if (nStep >= nStepsPerBar) {
            nLongBar++;
            continue;
        }
        int nRow = RowOfTrackName(names[h.nTrack]);
        if (nRow < 0)
            nRow = RowOfNote(h.nNote);
        if (nRow < 0) {
            noRow[h.nNote]++;
            continue;
        }
        const int nCell = nBar * nStepsPerBar + (int)nStep;
        if (h.nVelocity > abLoudest[nRow][nCell]) {
            abLoudest[nRow][nCell] = (BYTE)h.nVelocity;
            d.nGrid[nRow][nCell] = g_aHitLevels[HitLevelOfVelocity(h.nVelocity)].nCell;
        }
        nLastBar = std::max(nLastBar, nBar);
    }
    // The file's length in bars, kept within what an int holds before it is one.
    int nFileBars = (int)std::clamp(std::ceil(((double)qwEnd - dStep / 2) / dBar), 0.0, 1000.0);
    int nBars = std::min(nMaxBars, std::max({1, nFileBars, nLastBar + 1}));
    if (bSixteenths) {
        d.nBars = 4;
        d.nSpeedDivisor = 2;
    } else {
        d.nBars = nBars <= 1 ? 1 : nBars <= 2 ? 2 : 4;
        d.nSpeedDivisor = 1;
    }
    // The exact tempo in hundredths, rounded as the writer rounds the other
    // way, so a tempo written by Export MIDI File comes back as it was.
    const LONGLONG nFileTempo = (6000000000LL * 2 + dwQuarterUs) / (2LL * dwQuarterUs);
    d.nTempo = (LONG)std::clamp<LONGLONG>(nFileTempo, TEMPO_EXACT_MIN, TEMPO_EXACT_MAX);
    d.nStepPeriod = NearestStepPeriod(d.nTempo);
    if (bSwung) {
        d.nSwing = swing.nSwing;
        d.nSwingNote = swing.nSwingNote;
    }

    notPlaced.clear();
    for (const auto& [nNote, nCount] : noRow)
        notPlaced.push_back(Notes(nCount) + " of " + DrumLabel(nNote) + ": no row plays this drum.");
    if (nOffGrid)
        notPlaced.push_back(Notes(nOffGrid) + " between the steps (triplets or other tuplets).");
    if (nLongBar)
        notPlaced.push_back(Notes(nLongBar) + " beyond the " + std::to_string(nStepsPerBar) +
                            " steps of a bar: the file's bars of " + std::to_string(nNumerator) + "/" +
                            std::to_string(1 << nDenominatorLog) + " are longer than the grid's.");
    if (nLate)
        notPlaced.push_back(Notes(nLate) + " after the first " + std::to_string(nMaxBars) + " bars.");
    if (nFileTempo != d.nTempo) {
        // Past what a LONG holds the tempo is a whole number (a quarter of 1 or 2 microseconds).
        const std::string strFileTempo =
            nFileTempo <= std::numeric_limits<LONG>::max() ? FormatTempo((LONG)nFileTempo) : std::to_string(nFileTempo / 100);
        notPlaced.push_back("The file's tempo, " + strFileTempo + ", lies outside " + FormatTempo(TEMPO_EXACT_MIN) +
                            " to " + FormatTempo(TEMPO_EXACT_MAX) + "; the pattern plays at " + FormatTempo(d.nTempo) +
                            ".");
    }
    if (bChanges)
        notPlaced.push_back("The file changes its tempo or meter later on; the pattern keeps the first.");
    out = std::move(d);
    return true;
}

bool LoadMidiFile(const char* pszPath, PatternData& out, std::vector<std::string>& notPlaced, std::string& strError)
{
    int fd = open(pszPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        strError = std::string("The file cannot be opened: ") + std::strerror(errno) + ".";
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        strError = "The file is not a standard MIDI file.";
        return false;
    }
    if ((uint64_t)st.st_size > kMaxMidiFile) {
        close(fd);
        strError = "The MIDI file is too large: TAKTwerk opens MIDI files of up to " +
                   std::to_string(kMaxMidiFile >> 20) + " MB.";
        return false;
    }
    std::vector<BYTE> image((size_t)st.st_size);
    size_t got = 0;
    while (got < image.size()) {
        ssize_t n = pread(fd, image.data() + got, image.size() - got, (off_t)got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    close(fd);
    if (got != image.size()) {
        strError = "The file could not be read completely.";
        return false;
    }
    return ParseMidiImage(image.data(), image.size(), out, notPlaced, strError);
}
