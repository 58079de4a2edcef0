#include "cli/WaveTool.h"

#include "acm/AcmFormat.h"
#include "wave/BlockStream.h"
#include "wave/FormatConverter.h"
#include "wave/WaveFormat.h"
#include "wave/WaveWriter.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

struct TagName
{
    const char* pszName;
    WORD wTag;
};

const TagName g_aTagNames[] = {
    {"pcm", WAVE_FORMAT_PCM},        {"float", WAVE_FORMAT_IEEE_FLOAT}, {"ima-adpcm", WAVE_FORMAT_IMA_ADPCM},
    {"ms-adpcm", WAVE_FORMAT_ADPCM}, {"alaw", WAVE_FORMAT_ALAW},        {"mulaw", WAVE_FORMAT_MULAW},
    {"gsm", WAVE_FORMAT_GSM610},
};

BOOL ParseNumber(const char* psz, DWORD dwMin, DWORD dwMax, DWORD* pdw)
{
    char* pEnd = nullptr;
    errno = 0;
    unsigned long ul = strtoul(psz, &pEnd, 10);
    if (!*psz || *pEnd || errno || ul < dwMin || ul > dwMax)
        return FALSE;
    *pdw = (DWORD)ul;
    return TRUE;
}

BOOL ParseTag(const char* psz, WORD* pwTag)
{
    for (const TagName& t : g_aTagNames) {
        if (strcmp(psz, t.pszName) == 0) {
            *pwTag = t.wTag;
            return TRUE;
        }
    }
    return FALSE;
}

} // namespace

int ParseOption(const char* pszName, const char* pszValue, ConvertOptions& opt)
{
    DWORD dw = 0;
    if (strcmp(pszName, "--tag") == 0)
        return ParseTag(pszValue, &opt.wTag);
    if (strcmp(pszName, "--rate") == 0)
        return ParseNumber(pszValue, ACM_MIN_RATE, ACM_MAX_RATE, &opt.dwRate);
    if (strcmp(pszName, "--bits") == 0) {
        if (!ParseNumber(pszValue, 8, 32, &dw) || dw % 8 != 0)
            return FALSE;
        opt.wBits = (WORD)dw;
        return TRUE;
    }
    if (strcmp(pszName, "--channels") == 0) {
        if (!ParseNumber(pszValue, 1, 2, &dw))
            return FALSE;
        opt.wChannels = (WORD)dw;
        return TRUE;
    }
    return -1;
}

namespace {

// FALSE with a message on stderr for anything it cannot use.
BOOL ParseOptions(int argc, char** argv, ConvertOptions& opt)
{
    for (int i = 0; i < argc; i++) {
        const char* pszArg = argv[i];
        if (pszArg[0] == '-' && pszArg[1] == '-') {
            const char* pszValue = i + 1 < argc ? argv[++i] : nullptr;
            int nResult = pszValue ? ParseOption(pszArg, pszValue, opt) : -2;
            if (nResult == TRUE)
                continue;
            ReportOptionError(nResult, pszArg, pszValue);
            return FALSE;
        }
        if (!opt.pszIn) {
            opt.pszIn = pszArg;
        } else if (!opt.pszOut) {
            opt.pszOut = pszArg;
        } else {
            ReportExtraArgument(pszArg);
            return FALSE;
        }
    }
    if (!opt.pszIn || !opt.pszOut) {
        fputs("Usage: taktwerk-wave convert IN OUT [--tag TAG] [--rate HZ] [--bits N] [--channels N]\n", stderr);
        return FALSE;
    }
    return TRUE;
}

WORD SourceBitsOrDefault(const WAVEFORMATEX* pwfx)
{
    WORD w = pwfx->wBitsPerSample;
    BOOL bPcmLike = pwfx->wFormatTag == WAVE_FORMAT_PCM || pwfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    return (bPcmLike && (w == 8 || w == 16 || w == 24 || w == 32)) ? w : 16;
}

} // namespace

std::vector<BYTE> TargetFormat(const ConvertOptions& opt, const WAVEFORMATEX* pwfxSrc)
{
    DWORD dwRate = opt.dwRate ? opt.dwRate : pwfxSrc->nSamplesPerSec;
    WORD wChannels = opt.wChannels ? opt.wChannels : pwfxSrc->nChannels;
    if (wChannels > 2)
        wChannels = 2;
    switch (opt.wTag) {
    case WAVE_FORMAT_PCM:
        return MakePcmFormat(WAVE_FORMAT_PCM, dwRate, opt.wBits ? opt.wBits : SourceBitsOrDefault(pwfxSrc),
                             wChannels);
    case WAVE_FORMAT_IEEE_FLOAT: return MakePcmFormat(WAVE_FORMAT_IEEE_FLOAT, dwRate, 32, wChannels);
    case WAVE_FORMAT_IMA_ADPCM: return MakeImaAdpcmFormat(dwRate, wChannels);
    case WAVE_FORMAT_ADPCM: return MakeMsAdpcmFormat(dwRate, wChannels);
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW: return MakeG711Format(opt.wTag, dwRate, wChannels);
    case WAVE_FORMAT_GSM610:
        if (opt.wChannels > 1)
            return {};
        return MakeGsm610Format(dwRate);
    default: return {};
    }
}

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
    InitPcmFormat(&wfx, 0, 16, wChannels);
    SetFormatRate(&wfx, pwfxSrc->nSamplesPerSec);
    BYTE b = 0;
    CFormatConverter conv(pwfxSrc, &wfx, new CBlockStream(new CMemoryBlock(&b, 1, FALSE, TRUE), TRUE), TRUE);
    return conv.IsOpen();
}

BOOL Pump(CFormatConverter& conv, CWaveWriter& writer)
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
    ConvertOptions opt;
    if (!ParseOptions(argc, argv, opt))
        return TOOL_USAGE;
    CWaveInput input;
    std::string strError;
    if (!input.Open(opt.pszIn, strError))
        return ToolError(strError);
    const CWave& wave = input.m_wave;
    std::vector<BYTE> target = TargetFormat(opt, wave.m_pFormat);
    if (target.empty())
        return GsmMonoError();
    const WAVEFORMATEX* pwfxDst = reinterpret_cast<const WAVEFORMATEX*>(target.data());
    CFileStream* pSource = input.NewDataStream();
    CFormatConverter conv(wave.m_pFormat, pwfxDst, pSource, TRUE);
    if (!conv.IsOpen()) {
        if (!CanDecode(wave.m_pFormat))
            return ToolError(std::string("\"") + opt.pszIn + "\" holds " + Describe(wave.m_pFormat) +
                             ", which taktwerk-wave cannot convert");
        return ToolError("cannot convert " + Describe(wave.m_pFormat) + " to " + Describe(pwfxDst));
    }
    CWaveWriter writer;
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
    if (pSource->IsCutShort()) {
        writer.Abandon();
        return ToolError(std::string("\"") + opt.pszIn +
                         "\" was cut short while it was read; nothing was written");
    }
    if (!writer.Commit())
        return ToolError(writer.GetError());
    return TOOL_OK;
}

BOOL ParseToolNumber(const char* psz, DWORD dwMin, DWORD dwMax, DWORD* pdw)
{
    return ParseNumber(psz, dwMin, dwMax, pdw);
}

void ReportOptionError(int nResult, const char* pszName, const char* pszValue)
{
    if (nResult == -2)
        ToolError(std::string(pszName) + " needs a value");
    else if (nResult == -1)
        ToolError(std::string("unknown option ") + pszName);
    else
        ToolError(std::string("cannot use \"") + pszValue + "\" for " + pszName);
}

void ReportExtraArgument(const char* pszArg)
{
    ToolError(std::string("one output only: \"") + pszArg + "\" is one too many");
}

int GsmMonoError()
{
    return ToolError("GSM 6.10 is mono only: leave out --channels or give --channels 1");
}
