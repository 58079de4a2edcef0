// Standard MIDI files of a pattern: format 1, 480 ticks to the quarter note,
// a conductor track with the tempo and 4/4, then one track per row that has
// hits, named as the row, every hit a drum note on channel 10.
//
// A step is an eighth note (a sixteenth at speed divisor 2): a bar of the
// pattern is four beats, and the tempo is the one the sequencer plays.
#pragma once

#include "model/PatternFile.h"
#include "platform/wintypes.h"

#include <string>
#include <vector>

#define MIDI_TICKS_PER_QUARTER 480
// Every note lasts a thirty-second note, shorter than the shortest step.
#define MIDI_NOTE_TICKS 60

// Ticks of one step, and microseconds of one quarter note.
DWORD GetMidiStepTicks(const PatternData& data);
DWORD GetMidiQuarterMicroseconds(const PatternData& data);

// The file image of nLoops passes of the pattern (1 or more).
std::vector<BYTE> BuildMidiImage(const PatternData& data, int nLoops = 1);

// Reading: a standard MIDI file as a new pattern. The drum notes (channel
// 10, or the one channel a file without it uses) go to the rows whose
// built-in sounds are those notes (a track named as a row goes to that row),
// quantised to the nearest eighth, or sixteenth where the notes need it, over
// the first 1, 2 or 4 bars of the file's own meter (swung steps, and the
// pattern's swing, where the off-beats are those of one swing), at its first tempo to
// the hundredth (within TEMPO_EXACT_MIN..MAX). Each hit takes the level whose
// velocity is nearest the note's; of two notes on one step the louder one
// wins. The rows get their built-in sounds. What could not be placed is described in
// notPlaced, one line each; a file that cannot be read at all gives false
// and strError, and out is left untouched.
bool IsMidiImage(const BYTE* pImage, size_t cbImage);
bool ParseMidiImage(const BYTE* pImage, size_t cbImage, PatternData& out, std::vector<std::string>& notPlaced,
                    std::string& strError);
bool LoadMidiFile(const char* pszPath, PatternData& out, std::vector<std::string>& notPlaced, std::string& strError);

// Writes the image beside the target and renames it over it, so a failed
// write leaves the old file; a link is followed. strError says why not.
bool SaveMidiFile(const char* pszPath, const PatternData& data, int nLoops, std::string& strError);
