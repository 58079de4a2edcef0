/*
 * Looks levels up in one table, by cell value or by nearest velocity.
 */
#include "model/HitLevels.h"

#include "model/PatternFile.h"

#include <cstdlib>

// Entries must stand in HitLevel order, because the lookups cast their index to the enum.
const HitLevelEntry g_aHitLevels[HIT_LEVEL_COUNT] = {
    {CELL_NORMAL, 0, 100},
    {CELL_ACCENT, 400, 127},
    {CELL_GHOST, -1200, 40},
};

HitLevel HitLevelOfCell(LONG nCell)
{
    for (int n = 0; n < HIT_LEVEL_COUNT; n++)
        if (g_aHitLevels[n].nCell == nCell)
            return (HitLevel)n;
    return HIT_NORMAL;
}

HitLevel NextHitLevel(HitLevel nLevel)
{
    return (HitLevel)((nLevel + 1) % HIT_LEVEL_COUNT);
}

HitLevel HitLevelOfVelocity(int nVelocity)
{
    int nBest = 0;
    // Strict comparison keeps the earlier entry on a tie: 70 is 30 from both 100 and 40, so it
    // stays normal.
    for (int n = 1; n < HIT_LEVEL_COUNT; n++)
        if (std::abs(g_aHitLevels[n].nVelocity - nVelocity) < std::abs(g_aHitLevels[nBest].nVelocity - nVelocity))
            nBest = n;
    return (HitLevel)nBest;
}
