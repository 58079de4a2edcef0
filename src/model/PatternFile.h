// The pattern document's file: a RIFF form "TKW " holding the pattern and, per
// row, its volume and pan positions and where its sound comes from (a
// built-in sample by resource name, or the bytes of the user's wave file).
#pragma once

#include "model/StepClock.h"
#include "platform/wintypes.h"

#include <string>
#include <vector>

// The rows of a pattern, each with its own sound.
#define ROW_COUNT 20
#define PATTERN_STEPS 32

// The tempo knob's beats per minute and the step period in ms multiply to
// this (a step is an eighth), over the knob's range of tempi.
#define TEMPO_TIMES_STEP_PERIOD 30000
#define TEMPO_MIN 90
#define TEMPO_MAX 200
#define PATTERN_FILE_VERSION 1
// The exact tempo, in hundredths of a BPM: what can be typed, and the
// knob's whole numbers within it.
#define TEMPO_EXACT_MIN 4000
#define TEMPO_EXACT_MAX 30000

// A cell's value: 0 off, and the hit's level. Older files hold 1 for every
// hit, and any other value that is not 0 plays as a normal hit.
#define CELL_OFF 0
#define CELL_NORMAL 1
#define CELL_ACCENT 2
#define CELL_GHOST 3

struct PatternRow
{
    int nVolumePos = 4;
    int nPanPos = 2;
    std::string strName;          // the name shown left of the row
    std::string strResource;      // built-in sample, e.g. "CONGA1"; "" for none
    std::vector<BYTE> waveImage;  // the user's wave file, when strResource is ""
    int nMidiNote = -1;           // the row's MIDI note, 0..127; -1: its built-in sound's
};

struct PatternData
{
    // Whole milliseconds, the head of every file; when nTempo is set it is
    // only the nearest period, for readers that know no other.
    LONG nStepPeriod = 250;
    LONG nSpeedDivisor = 1;
    LONG nBars = 4;
    LONG nGrid[ROW_COUNT][PATTERN_STEPS] = {};
    // Hundredths of a BPM, TEMPO_EXACT_MIN..MAX; 0: the pattern has only its
    // step period and plays by it as it always did.
    LONG nTempo = 0;
    LONG nSwing = 50;     // percent, 50 (straight) to 75
    LONG nSwingNote = 16; // the notes that swing: 16 or 8
    PatternRow rows[ROW_COUNT];
    // Rows whose sound the reader could not use, one line each naming the
    // row; such a row was given its built-in sound and the file still opens.
    std::vector<std::string> rowNotes;
};

// Where a kept copy of a pattern came from: the file it was opened from or
// saved to (the bytes of its path, absolute) and whether it had changed
// since. Only the recovery file carries it, in a chunk of its own that
// readers without it skip.
struct PatternOrigin
{
    std::string strPath;  // "" for a pattern that was never saved
    bool bModified = true;
};

// The head period nearest to an exact tempo (hundredths of a BPM), within
// the periods the knob sets, so a reader that knows only the period opens
// the pattern at nearly its tempo.
LONG NearestStepPeriod(LONG nTempo);
// The tempo a pattern plays at, in BPM: its exact tempo, or that of its
// step period, as the display has always shown it (whole BPM).
double PatternTempoBpm(LONG nStepPeriod, LONG nTempo);
// The tempo in hundredths of a BPM as the display shows it: whole numbers
// alone ("130"), others with two decimals ("123.45").
std::string FormatTempo(LONG nTempoHundredths);
// The hundredths a pattern shows: its exact tempo, else its period's whole BPM.
LONG ShownTempo(LONG nStepPeriod, LONG nTempo);

// The row's own built-in sound, its name and level kept: what a row falls
// back to when its sound cannot be used.
void SetBuiltInSound(int nRow, PatternRow& row);
// Every row on its own built-in sound: a pattern before a file says more.
void SetBuiltInSounds(PatternData& data);

// "Row 4 ("My Kick")": how messages name a row.
std::string RowLabel(int nRow, const PatternRow& row);

// Parses a file image. Every field is checked; on failure strError says what
// is wrong in words a user can act on and out is left untouched.
// pOrigin, when given, gets the image's origin (an empty path when it has none).
bool ParsePatternImage(const BYTE* pImage, size_t cbImage, PatternData& out, std::string& strError,
                       PatternOrigin* pOrigin = nullptr);
std::vector<BYTE> BuildPatternImage(const PatternData& data, const PatternOrigin* pOrigin = nullptr);

bool LoadPatternFile(const char* pszPath, PatternData& out, std::string& strError, PatternOrigin* pOrigin = nullptr);
// Writes a temporary file beside the target and renames it over the target,
// so a failed save never damages the old file. A link is followed: the file
// it names is replaced.
bool SavePatternFile(const char* pszPath, const PatternData& data, std::string& strError);

// The same within an opened folder, for files only the user's own folder
// holds: a link at pszName is neither followed on reading nor written
// through (the save replaces the link itself). The file gets mode 0600.
bool LoadPatternFileAt(int nDirFd, const char* pszName, PatternData& out, std::string& strError,
                       PatternOrigin* pOrigin = nullptr);
bool SavePatternFileAt(int nDirFd, const char* pszName, const PatternData& data, const PatternOrigin* pOrigin,
                       std::string& strError);
