// Shared by the wave device tests: SDL's disk driver as the device (its
// output and capture sides are files), and a message loop to wait in.
#pragma once

#include "TestFiles.h"
#include "platform/msgwin/MsgWin.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace waveiotest {

inline std::string TempPath(const char* pszName)
{
    const char* pszDir = getenv("TMPDIR");
    return std::string(pszDir && *pszDir ? pszDir : "/tmp") + "/" + pszName + "-" + std::to_string(getpid());
}

inline std::vector<unsigned char> ReadFile(const std::string& strPath)
{
    return testsupport::Slurp(strPath);
}

inline void WriteFile(const std::string& strPath, const std::vector<unsigned char>& bytes)
{
    testsupport::WriteWholeFile(strPath, bytes);
}

// Points SDL at its disk driver: what is played goes to the output file,
// what is captured comes from the input file (then silence). SDL reads the
// variables when its audio starts, so no device may be open now.
class CDiskDriver
{
public:
    explicit CDiskDriver(const char* pszDriver = "disk")
        : m_strOut(TempPath("waveio-out.raw")), m_strIn(TempPath("waveio-in.raw"))
    {
        setenv("SDL_AUDIODRIVER", pszDriver, 1);
        setenv("SDL_DISKAUDIOFILE", m_strOut.c_str(), 1);
        setenv("SDL_DISKAUDIOFILEIN", m_strIn.c_str(), 1);
        WriteFile(m_strIn, {});
    }
    ~CDiskDriver()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unlink(m_strOut.c_str());
        unlink(m_strIn.c_str());
    }
    bool SdlAudioIdle() const { return SDL_WasInit(SDL_INIT_AUDIO) == 0; }

    std::string m_strOut;
    std::string m_strIn;
};

// Runs posted messages until pDone says so or nMilliseconds pass.
inline bool PumpUntil(const std::function<bool()>& pDone, int nMilliseconds = 5000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    while (!pDone()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        DispatchPostedMessages();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

inline void PumpFor(int nMilliseconds)
{
    PumpUntil([] { return false; }, nMilliseconds);
}

} // namespace waveiotest
