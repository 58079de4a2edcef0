#include "cli/WaveTool.h"

#include "platform/acm/AcmFormat.h"
#include "cli/ToolFormat.h"
#include "wave/BlockStream.h"
#include "wave/FormatConverter.h"
#include "wave/WaveFormat.h"
#include "wave/SoundFileWriter.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

const char kConvertUsage[] =
    "Usage: taktwerk-wave convert IN OUT [--container C] [--tag TAG] [--rate HZ] [--bits N] [--channels N] [--quality Q]\n";

struct ConvertOptions
{
    const char* pszIn = nullptr;
    const char* pszOut = nullptr;
    ToolFormatChoice format;
};

// FALSE with a message on stderr for anything it cannot use.
BOOL ParseOptions(int argc, char** argv, CToolOptions& opts, ConvertOptions& opt)
{
    if (!opts.Parse(argc, argv, FormatOptionDefs()))
        return FALSE;
    const std::vector<std::string>& words = opts.Words();
    if (words.size() > 2) {
        ToolError("one output only: \"" + words[2] + "\" is one too many");
        return FALSE;
    }
    if (words.size() < 2) {
        fputs(kConvertUsage, stderr);
        return FALSE;
    }
    opt.pszIn = words[0].c_str();
    opt.pszOut = words[1].c_str();
    return ReadFormatOptions(opts, opt.format, opt.pszOut);
}

} // namespace

// The format's name, or its number when the codec service has no name for it.
std::string TagText(WORD wTag)
{
    std::string strName = FormatTagName(wTag);
    if (strName != "unknown")
        return strName;
    char sz[32];
    snprintf(sz, sizeof(sz), "format 0x%04X", wTag);
    return sz;
}

std::string Describe(const WAVEFORMATEX* pwfx)
{
    char szBits[16] = "";
    if (pwfx->wBitsPerSample)
        snprintf(szBits, sizeof(szBits), " %u-bit", pwfx->wBitsPerSample);
    char sz[128];
    snprintf(sz, sizeof(sz), "%s %u Hz%s %s", TagText(pwfx->wFormatTag).c_str(), pwfx->nSamplesPerSec, szBits,
             pwfx->nChannels == 1 ? "mono" : pwfx->nChannels == 2 ? "stereo" : "multichannel");
    return sz;
}

CProgress::CProgress(DWORD cbTotal, const char* pszLabel)
    : m_cbTotal(cbTotal), m_pszLabel(pszLabel), m_bTty(isatty(STDERR_FILENO)),
      m_start(std::chrono::steady_clock::now())
{
}

CProgress::~CProgress()
{
    if (m_bShown)
        fputs("\r                    \r", stderr);
}

void CProgress::Update(DWORD cbDone)
{
    if (!m_bTty || !m_cbTotal)
        return;
    if (!m_bShown && std::chrono::steady_clock::now() - m_start < std::chrono::milliseconds(500))
        return;
    int nPercent = (int)((ULONGLONG)cbDone * 100 / m_cbTotal);
    if (nPercent > 100)
        nPercent = 100;
    if (m_bShown && nPercent == m_nLast)
        return;
    fprintf(stderr, "\r%s: %3d%%", m_pszLabel, nPercent);
    m_bShown = true;
    m_nLast = nPercent;
}

namespace {

// Whether anything here decodes the source's format at all, whatever the
// target: that decides which of the two refusals the user sees.
BOOL CanDecode(const WAVEFORMATEX* pwfxSrc)
{
    WAVEFORMATEX wfx;
    WORD wChannels = pwfxSrc->nChannels >= 1 && pwfxSrc->nChannels <= 2 ? pwfxSrc->nChannels : 2;
    InitPcmFormat(&wfx, pwfxSrc->nSamplesPerSec, 16, wChannels);
    BYTE b = 0;
    CFormatConverter conv(pwfxSrc, &wfx, new CBlockStream(new CMemoryBlock(&b, 1, FALSE, TRUE), TRUE), TRUE);
    return conv.IsOpen();
}

BOOL Pump(CFormatConverter& conv, CSoundFileWriter& writer)
{
    std::vector<BYTE> buf(1 << 16);
    CProgress progress(conv.GetLength(), "converting");
    DWORD cbDone = 0;
    for (;;) {
        DWORD cb = conv.Read(buf.data(), (DWORD)buf.size());
        if (cb == 0)
            return TRUE;
        if (!writer.Write(buf.data(), cb))
            return FALSE;
        cbDone += cb;
        progress.Update(cbDone);
    }
}

} // namespace

int RunConvert(int argc, char** argv)
{
    CToolOptions opts;
    ConvertOptions opt;
    if (!ParseOptions(argc, argv, opts, opt))
        return TOOL_USAGE;
    CWaveInput input;
    std::string strError;
    if (!input.Open(opt.pszIn, strError))
        return ToolError(strError);
    const CWave& wave = input.m_wave;
    std::vector<BYTE> target = MakeTargetFormat(opt.format, wave.m_pFormat);
    if (target.empty())
        return ToolError("GSM 6.10 is mono only: leave out --channels or give --channels 1");
    const WAVEFORMATEX* pwfxDst = reinterpret_cast<const WAVEFORMATEX*>(target.data());
    CWaveStream* pSource = input.NewSoundStream();
    // FLAC, Ogg and Opus are encoded by the writer from PCM.
    WAVEFORMATEX wfxFeed;
    const WAVEFORMATEX* pwfxFeed = CSoundFileWriter::GetInputFormat(pwfxDst, &wfxFeed);
    CFormatConverter conv(wave.m_pFormat, pwfxFeed, pSource, TRUE);
    if (!conv.IsOpen()) {
        if (!CanDecode(wave.m_pFormat))
            return ToolError(std::string("\"") + opt.pszIn + "\" holds " + Describe(wave.m_pFormat) +
                             ", which taktwerk-wave cannot convert");
        return ToolError("cannot convert " + Describe(wave.m_pFormat) + " to " + Describe(pwfxDst));
    }
    CSoundFileWriter writer;
    if (!writer.Begin(opt.pszOut, pwfxDst))
        return ToolError(writer.GetError());
    for (int i = 0; i < WAVE_INFO_COUNT; i++) {
        if (wave.m_apInfo[i])
            writer.SetInfo(g_apszInfoIds[i], wave.m_apInfo[i]->c_str());
    }
    if (wave.m_pFormat->nSamplesPerSec)
        writer.SetFrameCount((DWORD)((ULONGLONG)CountFrames(input) * pwfxDst->nSamplesPerSec /
                                     wave.m_pFormat->nSamplesPerSec));
    if (!Pump(conv, writer))
        return ToolError(writer.GetError());
    // The stream stops at a file cut short under it; what came so far is not
    // the file the user asked for.
    std::string strFailure = input.ReadFailure(pSource);
    if (!strFailure.empty()) {
        writer.Abandon();
        return ToolError(strFailure + "; nothing was written");
    }
    if (!writer.Commit())
        return ToolError(writer.GetError());
    // A person at a terminal sees what came out; a pipe or a script gets nothing.
    if (isatty(STDOUT_FILENO))
        printf("wrote %s: %s\n", opt.pszOut, Describe(pwfxDst).c_str());
    return TOOL_OK;
}
