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

// A whole number from dwMin to dwMax, as the options take them.
BOOL ParseToolNumber(const char* psz, DWORD dwMin, DWORD dwMax, DWORD* pdw);

// While on, SIGINT and SIGTERM only ask WaitForWave to return.
void CatchInterrupts(BOOL bCatch);
// Runs the wave windows' messages until pfnDone says so or an interrupt
// came (then TRUE), calling pfnTick (may be NULL) 20 times a second.
BOOL WaitForWave(BOOL (*pfnDone)(void* pContext), void (*pfnTick)(void* pContext), void* pContext);
// What a failed start of playback or recording means, for the user.
std::string WaveDeviceError(UINT mr, BOOL bRecording);

int RunInfo(int argc, char** argv);
int RunConvert(int argc, char** argv);
int RunPlay(int argc, char** argv);
int RunRecord(int argc, char** argv);
