#include "model/HitLevels.h"

#include "model/PatternFile.h"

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
