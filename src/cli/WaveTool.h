// The parts of taktwerk-wave: loading a file, the info and convert commands.
#pragma once

#include "wave/DataBlock.h"
#include "wave/Wave.h"

#include <string>

#define TOOL_OK 0
#define TOOL_FAILED 1
#define TOOL_USAGE 2

// Prints "taktwerk-wave: text" on stderr and returns TOOL_FAILED.
int ToolError(const std::string& strText);

// Maps pszPath and loads it into wave; on failure the reason, worded for the
// user, is in strError.
BOOL LoadWaveFile(const char* pszPath, CWave& wave, std::string& strError);

// Sample frames of the loaded wave: from its "fact" chunk when it has one,
// else from the data size and the format.
DWORD CountFrames(const CWave& wave);

// "IMA ADPCM" and friends, from the codec service; "unknown" when it has none.
std::string FormatTagName(WORD wTag);

int RunInfo(int argc, char** argv);
int RunConvert(int argc, char** argv);
