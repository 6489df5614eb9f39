#pragma once

namespace qiv
{
/** What one band does in one sub-block, decided by its control step. The packed and the
    detailed path give bit-identical samples for a band that qualifies for both; the choice
    only buys speed, so it may differ from one host block layout to another. */
struct BandStep
{
    enum Path
    {
        skipped,      // faded out and inactive: not processed at all
        passThrough,  // idle at full fade: the signal passes unchanged
        packed,       // static filtering: processed with its neighbours, both channels at once
        detailed      // anything moving: ramps, fades, crossfades, detectors, cells
    };

    Path path = skipped;
    int route = 0;  // effective route and type of this sub-block
    int type = 0;
    bool bandActive = false;
    bool dynamicActive = false;
    bool spectralActive = false;
    bool atRest = false;  // no fade, crossfade or ramp runs: the path stays as it is while nothing changes
};
} // namespace qiv
