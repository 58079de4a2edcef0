// taktwerk-wave record: the default input device into a wave file, through
// the recording windows the program uses. The file is written by the wave
// writer, which replaces the target only once it is complete; Ctrl+C ends
// the recording early and the file gets what was recorded until then.
#include "cli/WaveTool.h"

#include "cli/ToolOptions.h"

#include "wave/WaveFormat.h"
#include "wave/WaveWindows.h"
#include "wave/WaveWriter.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

const char kRecordUsage[] =
    "Usage: taktwerk-wave record OUT --seconds S [--rate HZ] [--bits 8|16] [--channels 1|2]\n";

struct RecordOptions
{
    std::string strOut;
    const char* pszOut = nullptr;
    double dSeconds = 0;
    DWORD dwRate = 22050;
    DWORD dwBits = 16;
    DWORD dwChannels = 1;
};

BOOL ParseSeconds(const char* psz, double* pd)
{
    char* pEnd = nullptr;
    errno = 0;
    double d = strtod(psz, &pEnd);
    if (!*psz || *pEnd || errno || !(d > 0) || d > 24 * 3600)
        return FALSE;
    *pd = d;
    return TRUE;
}

int ParseOptions(int argc, char** argv, RecordOptions& opt)
{
    CToolOptions opts;
    if (!opts.Parse(argc, argv, {{"--seconds", TRUE}, {"--rate", TRUE}, {"--bits", TRUE}, {"--channels", TRUE}}))
        return TOOL_USAGE;
    const char* pszSeconds = opts.Value("--seconds");
    if (pszSeconds && !ParseSeconds(pszSeconds, &opt.dSeconds)) {
        RefuseValue("--seconds", pszSeconds, "a number of seconds above 0 and at most 86400");
        return TOOL_USAGE;
    }
    if (!opts.Number("--rate", 1000, 192000, &opt.dwRate) || !opts.Choice("--bits", {8, 16}, &opt.dwBits) ||
        !opts.Choice("--channels", {1, 2}, &opt.dwChannels))
        return TOOL_USAGE;
    const std::vector<std::string>& words = opts.Words();
    if (words.size() > 1) {
        ToolError("one output only: \"" + words[1] + "\" is one too many");
        return TOOL_USAGE;
    }
    if (words.empty() || opt.dSeconds <= 0) {
        fputs(kRecordUsage, stderr);
        return TOOL_USAGE;
    }
    opt.strOut = words[0];
    opt.pszOut = opt.strOut.c_str();
    return TOOL_OK;
}

struct Session
{
    CWave* pWave;
    DWORD cbWanted;
    DWORD dwBytesPerSec;
    bool bMeter;
};

DWORD RecordedBytes(const Session& s)
{
    const WaveRecordContext* c = static_cast<const WaveRecordContext*>(s.pWave->m_pDevice);
    if (!c)
        return 0;
    return (DWORD)c->nBuffersRecorded * c->apHeaders[0]->dwBufferLength;
}

BOOL RecordingDone(void* pContext)
{
    const Session& s = *static_cast<Session*>(pContext);
    return RecordedBytes(s) >= s.cbWanted || s.pWave->IsDeviceLost();
}

// A bar over 60 dB, so quiet input still shows.
std::string Bar(LONG nPeak)
{
    const int nWidth = 20;
    double dDb = nPeak > 0 ? 20 * log10(nPeak / 32768.0) : -60;
    int n = (int)((dDb + 60) / 60 * nWidth + 0.5);
    n = n < 0 ? 0 : n > nWidth ? nWidth : n;
    return std::string(n, '#') + std::string(nWidth - n, '-');
}

void ShowMeter(void* pContext)
{
    const Session& s = *static_cast<Session*>(pContext);
    const WaveRecordContext* c = static_cast<const WaveRecordContext*>(s.pWave->m_pDevice);
    if (!s.bMeter || !c)
        return;
    fprintf(stderr, "\rL %s  R %s  %5.1f s", Bar(c->nPeakLeft).c_str(), Bar(c->nPeakRight).c_str(),
            (double)RecordedBytes(s) / s.dwBytesPerSec);
    fflush(stderr);
}

std::string FormatSeconds(double d)
{
    char sz[32];
    snprintf(sz, sizeof(sz), "%.2f s", d);
    return sz;
}

DWORD DeliveredBytes(const Session& s)
{
    const WaveRecordContext* c = static_cast<const WaveRecordContext*>(s.pWave->m_pDevice);
    MMTIME mmt = {};
    if (!c || waveInGetPosition(c->hWaveIn, &mmt, sizeof(mmt)) != MMSYSERR_NOERROR)
        return 0;
    return mmt.u.cb;
}

// A sound server hands input over late and in pieces (PulseAudio up to two
// seconds at once): what was spoken before Ctrl+C may still be on its way.
// Waits until the device has delivered the time that passed, for at most
// a few seconds; returns the bytes the take should keep.
DWORD CatchUp(const Session& s, std::chrono::steady_clock::time_point tStart)
{
    auto tStop = std::chrono::steady_clock::now();
    double dElapsed = std::chrono::duration<double>(tStop - tStart).count();
    const WaveRecordContext* c = static_cast<const WaveRecordContext*>(s.pWave->m_pDevice);
    if (!c)
        return s.cbWanted;
    const DWORD cbFrame = c->cbFrame;
    double dWanted = std::floor(dElapsed * s.dwBytesPerSec / cbFrame) * cbFrame;
    DWORD cbWanted = dWanted < s.cbWanted ? (DWORD)dWanted : s.cbWanted;
    while (DeliveredBytes(s) < cbWanted && std::chrono::steady_clock::now() - tStop < std::chrono::seconds(3)) {
        DispatchPostedMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return cbWanted;
}

} // namespace

int RunRecord(int argc, char** argv)
{
    RecordOptions opt;
    if (int nResult = ParseOptions(argc, argv, opt))
        return nResult;
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, opt.dwRate, (WORD)opt.dwBits, (WORD)opt.dwChannels);
    double dBytes = std::floor(opt.dSeconds * opt.dwRate) * wfx.nBlockAlign;
    if (dBytes > 0x7FFFFFFF)
        return ToolError("--seconds: that is more than a wave file can hold at this rate");
    // From here on Ctrl+C ends the recording instead of the tool, so the
    // writer's temporary file never stays behind.
    CatchInterrupts(TRUE);
    // The target is checked before anything is recorded.
    CWaveWriter writer;
    if (!writer.Begin(opt.pszOut, &wfx))
        return ToolError(writer.GetError());

    RegisterWaveWindowClasses(nullptr, nullptr);
    CWave wave(1, opt.pszOut);
    UINT mr = wave.Record(&wfx, WAVE_MAPPER);
    if (mr != MMSYSERR_NOERROR)
        return ToolError("cannot record: " + WaveDeviceError(mr, TRUE));
    Session s = {&wave, (DWORD)dBytes, wfx.nAvgBytesPerSec, isatty(STDERR_FILENO) != 0};
    auto tStart = std::chrono::steady_clock::now();
    BOOL bInterrupted = WaitForWave(RecordingDone, ShowMeter, &s);
    if (s.bMeter)
        fputs("\n", stderr);
    BOOL bLost = !bInterrupted && wave.IsDeviceLost();
    DWORD cbLimit = bInterrupted ? CatchUp(s, tStart) : s.cbWanted;
    wave.Stop();

    DWORD cbKeep = wave.m_nState == WAVE_LOADED ? wave.m_cbData : 0;
    if (cbKeep > cbLimit)
        cbKeep = cbLimit;
    BOOL bWritten = (!cbKeep || writer.Write(wave.m_pData, cbKeep)) && writer.Commit();
    CatchInterrupts(FALSE);
    if (!bWritten)
        return ToolError(writer.GetError());
    if (bLost)
        return ToolError("the recording device stopped delivering sound (the sound server may have ended); " +
                         std::string(opt.pszOut) + " holds the " + FormatSeconds((double)cbKeep / wfx.nAvgBytesPerSec) +
                         " recorded until then");
    if (bInterrupted)
        fprintf(stderr, "taktwerk-wave: stopped early; %s holds %.2f s\n", opt.pszOut,
                (double)cbKeep / wfx.nAvgBytesPerSec);
    return TOOL_OK;
}
