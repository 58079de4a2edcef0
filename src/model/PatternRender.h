// Renders a pattern into sound and into a wave file: Export and the wave
// tool's render share this.
//
// The pattern is played through the same engine and mixer as on the
// speakers, on the mixer's offline device, so every row's sample, volume,
// pan and voice limit sound as they do there. Hits fall on the exact frame
// of their step (the sequencer's step interval, rounded once per hit, not
// accumulated), and what rings past the end of the pass is heard again at
// its start, as a looping file plays it: the loop is rendered until it
// repeats, and the repeating pass is what is written.
//
// UI thread (or a tool's only thread): it drives an engine of its own.
#pragma once

#include "model/PatternFile.h"
#include "model/StepClock.h"
#include "platform/wintypes.h"
#include "sound/SoundEngine.h" // BUILTIN_SAMPLE_RATE

#include <functional>
#include <string>
#include <vector>

// The render format: what the engine plays in, 16-bit stereo at the rate
// the render is asked for.
#define RENDER_CHANNELS 2

// Slider position 0..4 to engine volume and pan, in hundredths of a
// decibel; the sliders and the render read the same tables.
extern const int g_nVolumeByPos[5];
extern const int g_nPanByPos[5];

class CDirectSoundEngine;

// Why the sound just loaded into nSample cannot be a row's, "" when it can:
// it must load, hold sound, fit the row limit and fit beside the cbBefore
// bytes the rows before it hold. The program's open and the render both
// ask this, so they fall back on the same rows.
std::string RowSoundFault(CDirectSoundEngine& engine, int nSample, DWORD cbBefore);

// The sequencer's step interval in whole milliseconds.
LONG GetStepInterval(const PatternData& data);
// How long the pattern's steps last and how they swing.
StepTiming GetStepTiming(const PatternData& data);
// Frames of one pass, and the frame of step nStep inside it, at nRate: a
// pass is exactly round(beats x 60 / BPM x rate) frames, and each step
// falls on its own rounded frame, swing included.
DWORD GetPassFrames(const PatternData& data, DWORD nRate);
DWORD GetStepFrame(const PatternData& data, int nStep, DWORD nRate);
// Frames of nLoops passes one after another: at an exact tempo
// round(nLoops x beats x 60 / BPM x rate), each pass starting on its own
// rounded frame, so a long loop does not drift; a pattern with only its
// step period has nLoops passes of GetPassFrames, as it always had.
ULONGLONG GetLoopsFrames(const PatternData& data, int nLoops, DWORD nRate);

// Quarter-note beats of one pass: a bar of 8 steps is four beats, two at
// speed divisor 2. Exported files carry them, with the tempo they make over
// the file's exact length, for programs that place loops by their tempo.
DWORD GetPassBeats(const PatternData& data);
float GetLoopTempo(DWORD dwBeats, ULONGLONG nFrames, DWORD nRate);

// Percent done, 0..100; called now and then during a long export.
typedef std::function<void(int nPercent)> ExportProgress;

// One seamless pass of the pattern in the render format at nRate,
// interleaved stereo: exactly GetPassFrames frames at nRate. FALSE with the reason when the
// mixer cannot be had.
// A row whose sound RowSoundFault refuses plays its built-in sound, and a
// note naming it goes to pRowNotes (may be NULL).
BOOL RenderPatternPass(const PatternData& data, DWORD nRate, std::vector<short>& frames, std::string& strError,
                       std::vector<std::string>* pRowNotes = nullptr);

struct ExportRequest
{
    const PatternData* pData = nullptr;
    const char* pszPath = nullptr;
    const WAVEFORMATEX* pwfxOut = nullptr; // NULL: the render format at DEFAULT_OUTPUT_RATE
    // The rate the pattern is mixed at; 0: the output's own, so nothing is
    // resampled after the mix.
    DWORD nRenderRate = 0;
    const char* pszTitle = nullptr;        // INAM; NULL or "" for none
    int nLoops = 1;                        // passes in the file
    ExportProgress progress;
    std::vector<std::string>* pRowNotes = nullptr; // rows that fell back, as the program's open notes them
};

// Renders, converts and writes. On failure nothing is left at the path that
// was not there before, and strError says why in words for the user.
BOOL ExportPattern(const ExportRequest& request, std::string& strError);

// Stems: one file per row that has hits, in the folder pszDir, each the
// whole loop with that row alone, the same length and loop marks as the
// mixed export; request.pszPath is not used. The files are named by
// StemFileName. On failure the files this call made are removed again.
// pWritten (may be NULL) gets the paths written.
BOOL ExportPatternStems(const ExportRequest& request, const char* pszDir, std::vector<std::string>* pWritten,
                        std::string& strError);
// "03 Conga 2.wav": the row's number, two digits, and its name, made safe
// for a file name.
std::string StemFileName(int nRow, const PatternRow& row);
bool RowHasHits(const PatternData& data, int nRow);

// The render format at nRate as a format record.
WAVEFORMATEX GetRenderFormat(DWORD nRate);
