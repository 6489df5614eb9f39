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

/** The stages of one structure: a cut cascade's sections, or the main and second stage. */
void guardStructure (int type, int sectionCount, SmoothedBiquad (&cut)[2][BandState::maxCutSections],
                     SmoothedBiquad* main, SmoothedBiquad* second) noexcept
{
    if (isCutType (type))
        for (int j = 0; j < sectionCount; ++j)
        {
            cut[0][j].guardStates();
            cut[1][j].guardStates();
        }
    else
    {
        guardStagePair (main);
        // Outside a Tilt Shelf the second stage rests on the identity with states of +0, which
        // the guard would leave exactly as they are.
        if (! statesArePositiveZero (second))
            guardStagePair (second);
    }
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

    guardStructure (step.type, b.sectionCount, b.cut, b.main, b.second);

    // The old structure is heard only while a crossfade runs; afterwards it waits, unused, to be
    // overwritten by the next structure change.
    if (b.crossfade < 1.0)
        guardStructure (b.oldType, b.oldSectionCount, b.oldCut, b.oldMain, b.oldSecond);
}

void guardStagesBesideMain (BandState& b, const BandStep& step) noexcept
{
    if (step.detectorRuns)
        guardStagePair (b.detector);
    if (! statesArePositiveZero (b.second))
        guardStagePair (b.second);
}
} // namespace qiv
