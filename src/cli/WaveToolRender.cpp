// taktwerk-wave render: a pattern file to a wave file, mixed by the same
// render as the program's Export. Needs no display and no sound device.
#include "cli/WaveTool.h"

#include "cli/ToolFormat.h"

#include "model/PatternFile.h"
#include "model/PatternRender.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

const char kRenderUsage[] =
    "Usage: taktwerk-wave render PATTERN.tkw [OUT] [--stems DIR] [--loops N] [--container C] [--tag TAG] "
    "[--rate HZ] [--bits N] [--channels N] [--quality Q]\n";

// Long enough for any sensible loop; the wave file's size limit is checked
// by the export itself.
const DWORD kMaxLoops = 10000;

struct RenderOptions
{
    const char* pszIn = nullptr;
    const char* pszOut = nullptr;   // NULL: stems only
    const char* pszStems = nullptr; // the folder for one file per row
    ToolFormatChoice format;
    DWORD dwLoops = 1;
};

BOOL ParseRenderOptions(int argc, char** argv, CToolOptions& opts, RenderOptions& opt)
{
    std::vector<ToolOptionDef> defs = FormatOptionDefs();
    defs.push_back({"--loops", TRUE});
    defs.push_back({"--stems", TRUE});
    if (!opts.Parse(argc, argv, defs) || !opts.Number("--loops", 1, kMaxLoops, &opt.dwLoops))
        return FALSE;
    const std::vector<std::string>& words = opts.Words();
    if (words.size() > 2) {
        ToolError("one output only: \"" + words[2] + "\" is one too many");
        return FALSE;
    }
    opt.pszStems = opts.Value("--stems");
    if (words.size() < (opt.pszStems ? 1u : 2u)) {
        fputs(kRenderUsage, stderr);
        return FALSE;
    }
    opt.pszIn = words[0].c_str();
    opt.pszOut = words.size() > 1 ? words[1].c_str() : nullptr;
    return ReadFormatOptions(opts, opt.format, opt.pszOut);
}

std::string FileNameOf(const char* pszPath)
{
    const char* pszSlash = strrchr(pszPath, '/');
    return pszSlash ? pszSlash + 1 : pszPath;
}

} // namespace

int RunRender(int argc, char** argv)
{
    CToolOptions opts;
    RenderOptions opt;
    if (!ParseRenderOptions(argc, argv, opts, opt))
        return TOOL_USAGE;
    PatternData data;
    std::string strError;
    if (!LoadPatternFile(opt.pszIn, data, strError))
        return ToolError("\"" + FileNameOf(opt.pszIn) + "\": " + strError);
    // Without format options: 44,100 Hz 16-bit stereo, rendered at that rate.
    WAVEFORMATEX wfxRender = GetRenderFormat(DEFAULT_OUTPUT_RATE);
    std::vector<BYTE> target = MakeTargetFormat(opt.format, &wfxRender);
    if (target.empty())
        return ToolError("GSM 6.10 is mono only: leave out --channels or give --channels 1");

    CProgress progress(100, "rendering");
    ExportRequest request;
    request.pData = &data;
    request.pszPath = opt.pszOut;
    request.pwfxOut = reinterpret_cast<const WAVEFORMATEX*>(target.data());
    std::string strTitle = FileNameOf(opt.pszIn);
    request.pszTitle = strTitle.c_str();
    request.nLoops = (int)opt.dwLoops;
    request.progress = [&progress](int nPercent) { progress.Update((DWORD)nPercent); };
    // The rows the reader and the mix fall back on, in the words the program
    // shows when it opens the pattern.
    std::vector<std::string> notes = data.rowNotes;
    request.pRowNotes = &notes;
    if (opt.pszOut && !ExportPattern(request, strError))
        return ToolError(strError);
    if (opt.pszStems) {
        // Rows that fell back were noted by the mixed export already.
        if (opt.pszOut)
            request.pRowNotes = nullptr;
        // A folder that is not there yet is made, as an output file would be.
        mkdir(opt.pszStems, 0777);
        CProgress stems(100, "rendering rows");
        request.progress = [&stems](int nPercent) { stems.Update((DWORD)nPercent); };
        if (!ExportPatternStems(request, opt.pszStems, nullptr, strError))
            return ToolError(strError);
    }
    if (!notes.empty()) {
        std::string strText = "\"" + strTitle + "\": not every row could take its sound. These rows play their "
                              "built-in sounds instead:";
        for (const std::string& strNote : notes)
            strText += "\n  " + strNote;
        ToolError(strText);
    }
    return TOOL_OK;
}
