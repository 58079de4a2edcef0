// The levels of a hit: normal, accent and ghost note. One table gives each
// its gain on the sound (playback and export) and its MIDI velocity (MIDI
// files and MIDI out), so every output hears the same accents.
#pragma once

#include "platform/wintypes.h"

enum HitLevel
{
    HIT_NORMAL = 0,
    HIT_ACCENT = 1,
    HIT_GHOST = 2,
    HIT_LEVEL_COUNT = 3,
};

struct HitLevelEntry
{
    LONG nCell;     // the value a grid cell holds for it (CELL_...)
    int nGainCdB;   // gain on the hit, hundredths of a decibel
    int nVelocity;  // MIDI note-on velocity
};

extern const HitLevelEntry g_aHitLevels[HIT_LEVEL_COUNT];

// The level of a cell that is on; a value no level has (older files, any
// non-zero) is a normal hit.
HitLevel HitLevelOfCell(LONG nCell);
// The level after nLevel when a cell's level is cycled: normal, accent,
// ghost, normal again.
HitLevel NextHitLevel(HitLevel nLevel);
// The level whose velocity is nearest a note's (MIDI in, MIDI files): the
// boundaries lie midway between the levels' velocities, and a velocity just
// midway goes to the level first in the table.
HitLevel HitLevelOfVelocity(int nVelocity);
inline int HitGainCdB(LONG nCell) { return g_aHitLevels[HitLevelOfCell(nCell)].nGainCdB; }
inline int HitVelocity(LONG nCell) { return g_aHitLevels[HitLevelOfCell(nCell)].nVelocity; }
