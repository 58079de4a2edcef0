// taktwerk-wave record: the default input device into a wave file, through
// the recording windows the program uses. The file is written by the wave
// writer, which replaces the target only once it is complete; Ctrl+C ends
// the recording early and the file gets what was recorded until then.
#include "cli/WaveTool.h"

#include "wave/WaveFormat.h"
#include "wave/WaveWindows.h"
#include "wave/WaveWriter.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

const char kRecordUsage[] =
    "Usage: taktwerk-wave record OUT --seconds S [--rate HZ] [--bits 8|16] [--channels 1|2]\n";

struct RecordOptions
{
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

// One "--name value" pair: TRUE, FALSE for a bad value, -1 for an unknown name.
int ParseOption(const char* pszName, const char* pszValue, RecordOptions& opt)
{
    if (strcmp(pszName, "--seconds") == 0)
        return ParseSeconds(pszValue, &opt.dSeconds);
    if (strcmp(pszName, "--rate") == 0)
        return ParseToolNumber(pszValue, 1000, 192000, &opt.dwRate);
    if (strcmp(pszName, "--bits") == 0)
        return ParseToolNumber(pszValue, 8, 16, &opt.dwBits) && (opt.dwBits == 8 || opt.dwBits == 16);
    if (strcmp(pszName, "--channels") == 0)
        return ParseToolNumber(pszValue, 1, 2, &opt.dwChannels);
    return -1;
}

int ParseOptions(int argc, char** argv, RecordOptions& opt)
{
    for (int i = 0; i < argc; i++) {
        const char* pszArg = argv[i];
        if (pszArg[0] == '-' && pszArg[1] == '-') {
            const char* pszValue = i + 1 < argc ? argv[++i] : nullptr;
            int nResult = pszValue ? ParseOption(pszArg, pszValue, opt) : -2;
            if (nResult == TRUE)
                continue;
            ReportOptionError(nResult, pszArg, pszValue);
            return TOOL_USAGE;
        } else if (!opt.pszOut) {
            opt.pszOut = pszArg;
        } else {
            ReportExtraArgument(pszArg);
            return TOOL_USAGE;
        }
    }
    if (!opt.pszOut || opt.dSeconds <= 0) {
        fputs(kRecordUsage, stderr);
        return TOOL_USAGE;
    }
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
    return RecordedBytes(s) >= s.cbWanted;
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

} // namespace

int RunRecord(int argc, char** argv)
{
    RecordOptions opt;
    if (int nResult = ParseOptions(argc, argv, opt))
        return nResult;
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, 8000, (WORD)opt.dwBits, (WORD)opt.dwChannels);
    SetFormatRate(&wfx, opt.dwRate);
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
    BOOL bInterrupted = WaitForWave(RecordingDone, ShowMeter, &s);
    if (s.bMeter)
        fputs("\n", stderr);
    wave.Stop();

    DWORD cbKeep = wave.m_nState == WAVE_LOADED ? wave.m_cbData : 0;
    if (cbKeep > s.cbWanted)
        cbKeep = s.cbWanted;
    BOOL bWritten = (!cbKeep || writer.Write(wave.m_pData, cbKeep)) && writer.Commit();
    CatchInterrupts(FALSE);
    if (!bWritten)
        return ToolError(writer.GetError());
    if (bInterrupted)
        fprintf(stderr, "taktwerk-wave: stopped early; %s holds %.2f s\n", opt.pszOut,
                (double)cbKeep / wfx.nAvgBytesPerSec);
    return TOOL_OK;
}
