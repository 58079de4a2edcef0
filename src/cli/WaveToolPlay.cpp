// taktwerk-wave play: a wave file on the default output device, through the
// same playback windows the program uses.
#include "cli/WaveTool.h"

#include "cli/ToolOptions.h"
#include "wave/DataBlock.h"
#include "wave/WaveWindows.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

namespace {

volatile sig_atomic_t g_bInterrupted = 0;

void OnInterrupt(int)
{
    g_bInterrupted = 1;
}

BOOL PlaybackOver(void* pContext)
{
    const CWave* pWave = static_cast<CWave*>(pContext);
    return pWave->m_nDeviceMode == WAVE_DEVICE_IDLE || pWave->IsDeviceLost();
}

} // namespace

void CatchInterrupts(BOOL bCatch)
{
    static struct sigaction s_saOldInt, s_saOldTerm;
    static BOOL s_bCatching = FALSE;
    if (bCatch && !s_bCatching) {
        struct sigaction sa = {};
        sa.sa_handler = OnInterrupt;
        sigemptyset(&sa.sa_mask);
        g_bInterrupted = 0;
        sigaction(SIGINT, &sa, &s_saOldInt);
        sigaction(SIGTERM, &sa, &s_saOldTerm);
    } else if (!bCatch && s_bCatching) {
        sigaction(SIGINT, &s_saOldInt, nullptr);
        sigaction(SIGTERM, &s_saOldTerm, nullptr);
    }
    s_bCatching = bCatch;
}

BOOL WaitForWave(BOOL (*pfnDone)(void* pContext), void (*pfnTick)(void* pContext), void* pContext)
{
    auto nextTick = std::chrono::steady_clock::now();
    while (!g_bInterrupted && !pfnDone(pContext)) {
        DispatchPostedMessages();
        if (pfnTick && std::chrono::steady_clock::now() >= nextTick) {
            pfnTick(pContext);
            nextTick += std::chrono::milliseconds(50);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return g_bInterrupted ? TRUE : FALSE;
}

std::string WaveDeviceError(UINT mr, BOOL bRecording)
{
    const char* pszWhat = bRecording ? "recording" : "playback";
    switch (mr) {
    case MMSYSERR_NODRIVER: return "no sound system is available";
    case WAVERR_BADFORMAT: return std::string("the format cannot be used for ") + pszWhat;
    case MMSYSERR_BADDEVICEID:
    case MMSYSERR_ALLOCATED:
        if (bRecording && !waveInAnyDevice())
            return "no recording device was found";
        if (!bRecording && waveOutGetNumDevs() == 0)
            return "no output device was found";
        return std::string("the ") + (bRecording ? "recording" : "output") +
               " device could not be opened; another program may be using it";
    default: return std::string(pszWhat) + " could not start";
    }
}

int RunPlay(int argc, char** argv)
{
    CToolOptions opts;
    if (!opts.Parse(argc, argv, {{"--loop", FALSE}}))
        return TOOL_USAGE;
    const std::vector<std::string>& words = opts.Words();
    if (words.size() > 1) {
        ToolError("one file only: \"" + words[1] + "\" is one too many");
        return TOOL_USAGE;
    }
    if (words.empty()) {
        fputs("Usage: taktwerk-wave play FILE [--loop]\n", stderr);
        return TOOL_USAGE;
    }
    const char* pszFile = words[0].c_str();
    BOOL bLoop = opts.Has("--loop");
    // The input is checked first, so a refused file is explained; playback
    // then takes the whole image into memory.
    CWaveInput input;
    std::string strError;
    if (!input.Open(pszFile, strError))
        return ToolError(strError);
    CWave wave(1, pszFile);
    std::vector<BYTE> decoded; // FLAC, Ogg, AIFF, CAF, MP3: played from memory
    if (input.m_bSoundFile) {
        std::string strFailure = input.ReadWholeSound(decoded);
        if (!strFailure.empty())
            return ToolError(strFailure);
        CMemoryBlock block(decoded.data(), (DWORD)decoded.size(), FALSE, TRUE);
        wave.AttachBlock(input.m_wave.m_pFormat, &block, FALSE);
    } else {
        CMappedFile* pFile = new CMappedFile(0, pszFile, FALSE, nullptr, TRUE, TRUE);
        if (!pFile->m_pData) {
            delete pFile;
            return ToolError(std::string("cannot read \"") + pszFile + "\"");
        }
        if (!wave.LoadFromBlock(pFile, TRUE))
            return ToolError(std::string("\"") + pszFile + "\" changed while it was read");
    }
    RegisterWaveWindowClasses(nullptr, nullptr);
    CatchInterrupts(TRUE);
    UINT mr = wave.Play(bLoop);
    if (mr != MMSYSERR_NOERROR)
        return ToolError("cannot play " + std::string(pszFile) + ": " + WaveDeviceError(mr, FALSE));
    WaitForWave(PlaybackOver, nullptr, &wave);
    BOOL bLost = wave.IsDeviceLost();
    wave.Stop();
    CatchInterrupts(FALSE);
    if (bLost)
        return ToolError("the output device stopped taking sound (the sound server may have ended); playback of " +
                         std::string(pszFile) + " ended early");
    return TOOL_OK;
}
