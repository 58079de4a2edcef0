// The parts of taktwerk-wave: loading a file, the info and convert commands.
#pragma once

#include "wave/DataBlock.h"
#include "wave/Wave.h"

#include <chrono>
#include <string>
#include <vector>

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

// The output format options that convert and render share.
struct ConvertOptions
{
    const char* pszIn = nullptr;
    const char* pszOut = nullptr;
    WORD wTag = WAVE_FORMAT_PCM;
    DWORD dwRate = 0;    // 0: the source's
    WORD wBits = 0;      // 0: the source's, where the target has a choice
    WORD wChannels = 0;  // 0: the source's
};

// One "--name value" pair of the format options: TRUE taken, FALSE a value
// it cannot use, -1 for a name it does not know.
int ParseOption(const char* pszName, const char* pszValue, ConvertOptions& opt);
// The target record with the codec's extra bytes; empty when the codec has
// no such layout.
std::vector<BYTE> TargetFormat(const ConvertOptions& opt, const WAVEFORMATEX* pwfxSrc);
// "IMA ADPCM 22050 Hz 4-bit mono" and the like.
std::string Describe(const WAVEFORMATEX* pwfx);

// Shows "label: NN%" on a terminal once the work has taken half a second.
class CProgress
{
public:
    CProgress(DWORD cbTotal, const char* pszLabel);
    ~CProgress();
    void Update(DWORD cbDone);

private:
    DWORD m_cbTotal;
    const char* m_pszLabel;
    bool m_bTty;
    bool m_bShown = false;
    int m_nLast = -1;
    std::chrono::steady_clock::time_point m_start;
};

int RunInfo(int argc, char** argv);
int RunConvert(int argc, char** argv);
int RunRender(int argc, char** argv);
