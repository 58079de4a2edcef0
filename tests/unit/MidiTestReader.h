// A strict reader of standard MIDI files for the tests, written from the
// file format's definition and nothing else: every chunk, length, status
// byte and running status is checked, and any fault is a failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MidiTestEvent
{
    uint32_t dwTick = 0;   // absolute
    uint8_t bStatus = 0;   // 0x80..0xEF, 0xF0/0xF7 sysex, 0xFF meta
    uint8_t bMeta = 0;     // meta type when bStatus is 0xFF
    std::vector<uint8_t> data;
};

struct MidiTestFile
{
    int nFormat = -1;
    int nDivision = 0;
    std::vector<std::vector<MidiTestEvent>> tracks;
};

namespace midi_test {

inline bool ReadVarLen(const std::vector<uint8_t>& b, size_t& i, size_t end, uint32_t& v, std::string& err)
{
    v = 0;
    for (int n = 0; n < 4; n++) {
        if (i >= end) {
            err = "variable-length number runs past the track";
            return false;
        }
        uint8_t c = b[i++];
        v = (v << 7) | (c & 0x7F);
        if (!(c & 0x80))
            return true;
    }
    err = "variable-length number longer than four bytes";
    return false;
}

inline uint32_t Big(const std::vector<uint8_t>& b, size_t i, int n)
{
    uint32_t v = 0;
    for (int k = 0; k < n; k++)
        v = (v << 8) | b[i + k];
    return v;
}

inline int DataBytes(uint8_t bStatus)
{
    switch (bStatus & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 1;
    default:
        return 2;
    }
}

inline bool ReadTrack(const std::vector<uint8_t>& b, size_t i, size_t end, std::vector<MidiTestEvent>& out,
                      std::string& err)
{
    uint32_t dwTick = 0;
    uint8_t bRunning = 0;
    bool bEnded = false;
    while (i < end) {
        if (bEnded) {
            err = "events after the end of the track";
            return false;
        }
        uint32_t dwDelta;
        if (!ReadVarLen(b, i, end, dwDelta, err))
            return false;
        dwTick += dwDelta;
        if (i >= end) {
            err = "a delta time without an event";
            return false;
        }
        MidiTestEvent e;
        e.dwTick = dwTick;
        uint8_t c = b[i];
        if (c == 0xFF) {
            if (i + 2 > end) {
                err = "meta event cut short";
                return false;
            }
            e.bStatus = 0xFF;
            e.bMeta = b[i + 1];
            if (e.bMeta & 0x80) {
                err = "meta type above 127";
                return false;
            }
            i += 2;
            uint32_t cb;
            if (!ReadVarLen(b, i, end, cb, err))
                return false;
            if (cb > end - i) {
                err = "meta event runs past the track";
                return false;
            }
            e.data.assign(b.begin() + i, b.begin() + i + cb);
            i += cb;
            bRunning = 0;
            if (e.bMeta == 0x2F) {
                if (cb != 0) {
                    err = "end of track with data";
                    return false;
                }
                bEnded = true;
            }
        } else if (c == 0xF0 || c == 0xF7) {
            e.bStatus = c;
            i++;
            uint32_t cb;
            if (!ReadVarLen(b, i, end, cb, err))
                return false;
            if (cb > end - i) {
                err = "sysex runs past the track";
                return false;
            }
            e.data.assign(b.begin() + i, b.begin() + i + cb);
            i += cb;
            bRunning = 0;
        } else {
            if (c & 0x80) {
                if (c >= 0xF0) {
                    err = "a system message inside a track";
                    return false;
                }
                bRunning = c;
                i++;
            } else if (!bRunning) {
                err = "a data byte without a status";
                return false;
            }
            e.bStatus = bRunning;
            int n = DataBytes(bRunning);
            if ((size_t)n > end - i) {
                err = "channel message cut short";
                return false;
            }
            for (int k = 0; k < n; k++) {
                if (b[i + k] & 0x80) {
                    err = "a data byte above 127";
                    return false;
                }
                e.data.push_back(b[i + k]);
            }
            i += n;
        }
        out.push_back(e);
    }
    if (!bEnded) {
        err = "a track without its end";
        return false;
    }
    return true;
}

// Reads the whole image; err names the first fault.
inline bool Read(const std::vector<uint8_t>& b, MidiTestFile& f, std::string& err)
{
    if (b.size() < 14 || std::string(b.begin(), b.begin() + 4) != "MThd" || Big(b, 4, 4) != 6) {
        err = "no six-byte header chunk";
        return false;
    }
    f.nFormat = (int)Big(b, 8, 2);
    uint32_t nTracks = Big(b, 10, 2);
    f.nDivision = (int)Big(b, 12, 2);
    if (f.nFormat > 2 || (f.nFormat == 0 && nTracks != 1) || f.nDivision == 0 || (f.nDivision & 0x8000)) {
        err = "header values out of range";
        return false;
    }
    size_t i = 14;
    for (uint32_t t = 0; t < nTracks; t++) {
        if (b.size() - i < 8 || std::string(b.begin() + i, b.begin() + i + 4) != "MTrk") {
            err = "track " + std::to_string(t) + " missing";
            return false;
        }
        uint32_t cb = Big(b, i + 4, 4);
        if (cb > b.size() - i - 8) {
            err = "track " + std::to_string(t) + " runs past the file";
            return false;
        }
        f.tracks.emplace_back();
        if (!ReadTrack(b, i + 8, i + 8 + cb, f.tracks.back(), err))
            return false;
        i += 8 + cb;
    }
    if (i != b.size()) {
        err = "bytes after the last track";
        return false;
    }
    return true;
}

} // namespace midi_test
