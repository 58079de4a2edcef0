// The pattern document's file: a RIFF form "TKW " holding the pattern and, per
// row, its volume and pan positions and where its sound comes from (a
// built-in sample by resource name, or the bytes of the user's wave file).
#pragma once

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

struct PatternRow
{
    int nVolumePos = 4;
    int nPanPos = 2;
    std::string strName;          // the name shown left of the row
    std::string strResource;      // built-in sample, e.g. "CONGA1"; "" for none
    std::vector<BYTE> waveImage;  // the user's wave file, when strResource is ""
};

struct PatternData
{
    LONG nStepPeriod = 250;
    LONG nSpeedDivisor = 1;
    LONG nBars = 4;
    LONG nGrid[ROW_COUNT][PATTERN_STEPS] = {};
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

// The row's own built-in sound, its name and level kept: what a row falls
// back to when its sound cannot be used.
void SetBuiltInSound(int nRow, PatternRow& row);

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
