// Wave files made and read by sox, the independent reference the codec tests
// compare against. Files live in a scratch folder removed after each test.
#pragma once

#include "TestFiles.h"

#include "AcmTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using testsupport::CScratchDir;

inline bool HaveSox()
{
    return std::system("sox --version >/dev/null 2>&1") == 0;
}

inline bool Sox(const std::string& strArgs)
{
    return std::system(("sox -D -V1 " + strArgs + " 2>/dev/null").c_str()) == 0;
}

// sox IN [OPTIONS] OUT [EFFECTS], the paths quoted.
inline bool SoxConvert(const std::string& strIn, const std::string& strOptions, const std::string& strOut,
                       const std::string& strEffects = std::string())
{
    std::string strArgs;
    strArgs.append("'").append(strIn).append("' ").append(strOptions);
    strArgs.append(" '").append(strOut).append("' ").append(strEffects);
    return Sox(strArgs);
}

inline std::vector<BYTE> ReadBytes(const std::string& strPath)
{
    return testsupport::Slurp(strPath);
}

inline bool WriteBytes(const std::string& strPath, const std::vector<BYTE>& bytes)
{
    return testsupport::WriteWholeFile(strPath, bytes);
}

inline DWORD Le32(const BYTE* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// The fmt record and the data of a RIFF/WAVE file, just enough for tests.
inline bool ReadWave(const std::string& strPath, std::vector<BYTE>& format, std::vector<BYTE>& data)
{
    std::vector<BYTE> file = ReadBytes(strPath);
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) || std::memcmp(file.data() + 8, "WAVE", 4))
        return false;
    format.clear();
    data.clear();
    for (size_t pos = 12; pos + 8 <= file.size();) {
        DWORD cb = Le32(&file[pos + 4]);
        size_t cbHave = std::min<size_t>(cb, file.size() - pos - 8);
        const BYTE* pBody = &file[pos + 8];
        if (!std::memcmp(&file[pos], "fmt ", 4)) {
            format.assign(pBody, pBody + cbHave);
            if (format.size() < 18)
                format.resize(18, 0);
        } else if (!std::memcmp(&file[pos], "data", 4)) {
            data.assign(pBody, pBody + cbHave);
        }
        pos += 8 + cb + (cb & 1);
    }
    return format.size() >= 18;
}

inline void PutLe32(std::vector<BYTE>& out, DWORD v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

inline void PutChunk(std::vector<BYTE>& out, const char* pszId, const std::vector<BYTE>& body)
{
    out.insert(out.end(), pszId, pszId + 4);
    PutLe32(out, static_cast<DWORD>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1)
        out.push_back(0);
}

// A wave file with fmt, fact (frames, for compressed data) and data.
inline bool WriteWave(const std::string& strPath, const std::vector<BYTE>& format, const std::vector<BYTE>& data,
                      DWORD nFrames)
{
    std::vector<BYTE> body = {'W', 'A', 'V', 'E'};
    PutChunk(body, "fmt ", format);
    if (AsFormat(format)->wFormatTag != WAVE_FORMAT_PCM) {
        std::vector<BYTE> fact;
        PutLe32(fact, nFrames);
        PutChunk(body, "fact", fact);
    }
    PutChunk(body, "data", data);
    std::vector<BYTE> file = {'R', 'I', 'F', 'F'};
    PutLe32(file, static_cast<DWORD>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return WriteBytes(strPath, file);
}

// A test signal: two sines and a little noise, so encoders meet more than
// one steady tone. Deterministic.
inline std::vector<int16_t> TestSignal(size_t nFrames, WORD nChannels, DWORD dwRate, double dAmplitude = 0.5)
{
    std::vector<int16_t> samples(nFrames * nChannels);
    uint32_t seed = 12345;
    for (size_t f = 0; f < nFrames; f++)
        for (WORD c = 0; c < nChannels; c++) {
            double t = static_cast<double>(f) / dwRate;
            seed = seed * 1664525u + 1013904223u;
            double noise = ((seed >> 8) / 16777216.0 - 0.5) * 0.02;
            double v = 0.6 * std::sin(2 * M_PI * (440.0 + 110 * c) * t) + 0.4 * std::sin(2 * M_PI * 1250.0 * t);
            samples[f * nChannels + c] = static_cast<int16_t>(std::lrint((v * dAmplitude + noise) * 32767));
        }
    return samples;
}

// Signal-to-noise ratio in dB of decoded against original, over the frames
// both have.
inline double SnrDb(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded, size_t nSkip = 0)
{
    double dSignal = 0, dNoise = 0;
    size_t n = std::min(original.size(), decoded.size());
    for (size_t i = nSkip; i < n; i++) {
        double d = static_cast<double>(original[i]) - decoded[i];
        dSignal += static_cast<double>(original[i]) * original[i];
        dNoise += d * d;
    }
    return dNoise == 0 ? 200.0 : 10 * std::log10(dSignal / dNoise);
}

#define REQUIRE_SOX()                                                                                             \
    do {                                                                                                          \
        if (!HaveSox())                                                                                           \
            GTEST_SKIP() << "sox is not installed";                                                               \
    } while (0)
