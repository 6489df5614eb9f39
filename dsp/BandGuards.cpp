// The state guards of a band's stages, once per control period: tiny states flushed, non-finite
// ones cleared.

#include "BandPath.h"
#include "StagePair.h"

namespace qiv
{
namespace
{
/** All four states of the channel pair are +0.0, bit for bit. */
bool statesArePositiveZero (const SmoothedBiquad* pair) noexcept
{
    return pair[0].statesArePositiveZero() && pair[1].statesArePositiveZero();
}
} // namespace

void guardBandStages (BandState& b, const BandStep& step) noexcept
{
    if (step.detectorRuns)
        guardStagePair (b.detector);
    if (step.auditioned)
        guardStagePair (b.audition);
    if (b.cells.active)
        guardSpectralCells (b.cells);

    if (isCutType (step.type))
        for (int j = 0; j < b.sectionCount; ++j)
        {
            b.cut[0][j].guardStates();
            b.cut[1][j].guardStates();
        }
    else
    {
        guardStagePair (b.main);
        // Outside a Tilt Shelf the second stage rests on the identity with states of +0, which
        // the guard would leave exactly as they are.
        if (! statesArePositiveZero (b.second))
            guardStagePair (b.second);
    }

    // The old structure is heard only while a crossfade runs; afterwards it waits, unused, to be
    // overwritten by the next structure change.
    if (b.crossfade >= 1.0)
        return;
    if (isCutType (b.oldType))
        for (int j = 0; j < b.oldSectionCount; ++j)
        {
            b.oldCut[0][j].guardStates();
            b.oldCut[1][j].guardStates();
        }
    else
    {
        guardStagePair (b.oldMain);
        guardStagePair (b.oldSecond);
    }
}
} // namespace qiv
