// The parts of taktwerk-wave: reading a file, the info and convert commands.
#pragma once

#include "wave/FileStream.h"
#include "wave/SndFileStream.h"
#include "wave/Wave.h"

#include <chrono>
#include <string>
#include <vector>

#define TOOL_OK 0
#define TOOL_FAILED 1
#define TOOL_USAGE 2

// Prints "taktwerk-wave: text" on stderr and returns TOOL_FAILED.
int ToolError(const std::string& strText);

// A wave file as the tool reads it: the format, sizes and texts in m_wave,
// the sample data left in the file and read with pread as it is needed, so
// the tool's memory does not grow with the file and a file cut short while
// it is read ends the work with a message instead of a fault.
class CWaveInput
{
public:
    CWaveInput();
    ~CWaveInput();

    // On failure the reason, worded for the user, is in strError.
    BOOL Open(const char* pszPath, std::string& strError);
    // A stream over the sample data (the caller owns it).
    CFileStream* NewDataStream() const;
    // The sound in m_wave's format (the caller owns it): the data stream of
    // a wave file, the decoder of another sound file.
    CWaveStream* NewSoundStream() const;
    // Why the sound read from pStream (made by NewSoundStream) is not the
    // whole file, "" when it is.
    std::string ReadFailure(CWaveStream* pStream) const;
    // The whole sound of a sound file decoded into out; "" or why not.
    std::string ReadWholeSound(std::vector<BYTE>& out) const;

    CWave m_wave; // m_pData stays NULL: the data is in the file
    std::string m_strPath;
    DWORD m_dwDataOffset;
    BOOL m_bFact;
    DWORD m_dwFactFrames;
    // Not a wave file but FLAC, Ogg, AIFF, CAF or MP3: m_wave holds the PCM
    // format it decodes to and its tags as INFO texts.
    BOOL m_bSoundFile;
    SoundFileInfo m_soundInfo;

private:
    std::string Diagnose(DWORD cbFile) const;
    BOOL OpenSoundFile(DWORD cbFile, std::string& strError);
    void ReadFact(DWORD cbFile);

    int m_fd;
};

// Sample frames of the input: from its "fact" chunk when it has one, else
// from the data size and the format.
DWORD CountFrames(const CWaveInput& input);

// "IMA ADPCM" and friends, from the codec service; "unknown" when it has none.
std::string FormatTagName(WORD wTag);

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
int RunRender(int argc, char** argv);
