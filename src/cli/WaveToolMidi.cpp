// taktwerk-wave midi: a pattern file to a standard MIDI file, the same file
// the program's Export MIDI File writes.
#include "cli/WaveTool.h"

#include "cli/ToolOptions.h"

#include "model/MidiFile.h"
#include "model/PatternFile.h"

#include <cstdio>
#include <cstring>

namespace {

const char kMidiUsage[] = "Usage: taktwerk-wave midi PATTERN.tkw OUT.mid [--loops N]\n";
const DWORD kMaxLoops = 10000;

std::string FileNameOf(const char* pszPath)
{
    const char* pszSlash = strrchr(pszPath, '/');
    return pszSlash ? pszSlash + 1 : pszPath;
}

} // namespace

int RunMidi(int argc, char** argv)
{
    CToolOptions opts;
    DWORD dwLoops = 1;
    if (!opts.Parse(argc, argv, {{"--loops", TRUE}}) || !opts.Number("--loops", 1, kMaxLoops, &dwLoops))
        return TOOL_USAGE;
    const std::vector<std::string>& words = opts.Words();
    if (words.size() > 2) {
        ToolError("one output only: \"" + words[2] + "\" is one too many");
        return TOOL_USAGE;
    }
    if (words.size() < 2) {
        fputs(kMidiUsage, stderr);
        return TOOL_USAGE;
    }
    PatternData data;
    std::string strError;
    if (!LoadPatternFile(words[0].c_str(), data, strError))
        return ToolError("\"" + FileNameOf(words[0].c_str()) + "\": " + strError);
    if (!SaveMidiFile(words[1].c_str(), data, (int)dwLoops, strError))
        return ToolError("\"" + FileNameOf(words[1].c_str()) + "\": " + strError);
    return TOOL_OK;
}
