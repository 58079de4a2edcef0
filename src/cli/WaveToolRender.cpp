// taktwerk-wave render: a pattern file to a wave file, mixed by the same
// render as the program's Export. Needs no display and no sound device.
#include "cli/WaveTool.h"

#include "editor/model/PatternFile.h"
#include "editor/model/PatternRender.h"

#include <cstdio>
#include <cstring>

namespace {

const char kRenderUsage[] =
    "Usage: taktwerk-wave render PATTERN.tkw OUT [--loops N] [--tag TAG] [--rate HZ] [--bits N] [--channels N]\n";

// Long enough for any sensible loop; the wave file's size limit is checked
// by the export itself.
const DWORD kMaxLoops = 10000;

struct RenderOptions
{
    ConvertOptions format;
    DWORD dwLoops = 1;
};

BOOL ParseLoops(const char* psz, DWORD* pdw)
{
    return ParseToolNumber(psz, 1, kMaxLoops, pdw);
}

BOOL ParseRenderOptions(int argc, char** argv, RenderOptions& opt)
{
    for (int i = 0; i < argc; i++) {
        const char* pszArg = argv[i];
        if (pszArg[0] == '-' && pszArg[1] == '-') {
            const char* pszValue = i + 1 < argc ? argv[++i] : nullptr;
            int nResult = -2;
            if (pszValue)
                nResult = strcmp(pszArg, "--loops") == 0 ? ParseLoops(pszValue, &opt.dwLoops)
                                                         : ParseOption(pszArg, pszValue, opt.format);
            if (nResult == TRUE)
                continue;
            if (nResult == FALSE && strcmp(pszArg, "--loops") == 0)
                ToolError(std::string("cannot use \"") + pszValue + "\" for --loops (1 to " +
                          std::to_string(kMaxLoops) + ")");
            else
                ReportOptionError(nResult, pszArg, pszValue);
            return FALSE;
        }
        if (!opt.format.pszIn) {
            opt.format.pszIn = pszArg;
        } else if (!opt.format.pszOut) {
            opt.format.pszOut = pszArg;
        } else {
            ReportExtraArgument(pszArg);
            return FALSE;
        }
    }
    if (!opt.format.pszIn || !opt.format.pszOut) {
        fputs(kRenderUsage, stderr);
        return FALSE;
    }
    return TRUE;
}

std::string FileNameOf(const char* pszPath)
{
    const char* pszSlash = strrchr(pszPath, '/');
    return pszSlash ? pszSlash + 1 : pszPath;
}

} // namespace

int RunRender(int argc, char** argv)
{
    RenderOptions opt;
    if (!ParseRenderOptions(argc, argv, opt))
        return TOOL_USAGE;
    PatternData data;
    std::string strError;
    if (!LoadPatternFile(opt.format.pszIn, data, strError))
        return ToolError("\"" + FileNameOf(opt.format.pszIn) + "\": " + strError);
    WAVEFORMATEX wfxRender = GetRenderFormat();
    std::vector<BYTE> target = TargetFormat(opt.format, &wfxRender);
    if (target.empty())
        return GsmMonoError();

    CProgress progress(100, "rendering");
    ExportRequest request;
    request.pData = &data;
    request.pszPath = opt.format.pszOut;
    request.pwfxOut = reinterpret_cast<const WAVEFORMATEX*>(target.data());
    std::string strTitle = FileNameOf(opt.format.pszIn);
    request.pszTitle = strTitle.c_str();
    request.nLoops = (int)opt.dwLoops;
    request.progress = [&progress](int nPercent) { progress.Update((DWORD)nPercent); };
    if (!ExportPattern(request, strError))
        return ToolError(strError);
    return TOOL_OK;
}
