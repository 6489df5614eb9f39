// The state guards of a band's stages, once per control period: tiny states flushed, non-finite
// ones cleared.

#include "BandPath.h"
#include "StagePair.h"

#include <cstdint>
#include <cstring>

namespace qiv
{
namespace
{
/** All four states of the channel pair are +0.0, bit for bit (−0.0 does not count: the guard
    would turn it into +0.0). */
bool statesArePositiveZero (const SmoothedBiquad* pair) noexcept
{
    std::uint64_t bits[4];
    std::memcpy (&bits[0], &pair[0].s1, 8);
    std::memcpy (&bits[1], &pair[0].s2, 8);
    std::memcpy (&bits[2], &pair[1].s1, 8);
    std::memcpy (&bits[3], &pair[1].s2, 8);
    return (bits[0] | bits[1] | bits[2] | bits[3]) == 0;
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
