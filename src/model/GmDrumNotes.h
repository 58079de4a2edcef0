// The General MIDI drum map as TAKTwerk uses it: which note each built-in
// drum is, the names of the map's notes. MIDI files and MIDI out read the same table.
#pragma once

#include "model/HitLevels.h"
#include "model/PatternFile.h"

// The percussion channel, 10 as musicians count (9 on the wire).
#define GM_DRUM_CHANNEL 9
// The notes the map names.
#define GM_FIRST_DRUM_NOTE 35
#define GM_LAST_DRUM_NOTE 81

// A hit's level and its velocity: model/HitLevels.h.

// The note of a built-in sound by its resource name (any case), -1 for none.
int GmNoteOfResource(const char* pszResource);
// "Closed Hi-Hat" for 42; NULL outside the map.
const char* GmDrumName(int nNote);
// The note a row plays: its own when it has one set, else that of its
// built-in sound; a row with the user's own sound keeps the note of the
// built-in sound the row started with.
int RowMidiNote(int nRow, const PatternRow& row);
