// The fast paths of moving bands: a band, or two in a row, with its stages in registers.

#include "BandFastPaths.h"
#include "BandAudition.h"
#include "CellBandControl.h"
#include "StagePair.h"

#include <algorithm>

namespace qiv
{
namespace
{
/** (y != x ? y : x) per lane, the way the fade step leaves a sample that the band did not change
    (a NaN counts as changed). */
QIV_ALWAYS_INLINE SamplePair changedOr (SamplePair y, SamplePair x) noexcept
{
    return selectLanes (notEqual (y, x), y, x);
}

} // namespace

/** The common case of a spectral band: a stereo Bell fully in, without crossfade, whose cells
    run (so it never idles). Its own stages stay in registers over the run, then the cells filter
    it; the fade and idle bookkeeping is left out. Each sample gets exactly what the general path
    computes. */
bool runSteadyCellBand (BandState& b, const BandStep& step, SubBlock& buffers, int length,
                        const BlockContext& ctx, CellUse& cellUse) noexcept
{
    if (! b.cells.active || ! runsFullyInAsPair (b, step))
        return false;

    if (step.auditioned)
        for (int k = 0; k < length; ++k)
            runAudition (b, step.route, buffers.dry[k], buffers.audition[k]);

    double filtered[SubBlock::capacity][2];
    RegisterStagePair main (b.main);
    if (b.second[0].passesThrough() && b.second[1].passesThrough())
        for (int k = 0; k < length; ++k)
            main.tick (SamplePair::load (buffers.run[k]), b.main).store (filtered[k]);
    else
    {
        RegisterStagePair second (b.second);
        for (int k = 0; k < length; ++k)
            second.tick (main.tick (SamplePair::load (buffers.run[k]), b.main), b.second).store (filtered[k]);
        second.store (b.second);
    }
    main.store (b.main);

    runCellsOfBand (b, step, buffers, filtered, length, ctx, cellUse);
    for (int k = 0; k < length; ++k)
        changedOr (SamplePair::load (filtered[k]), SamplePair::load (buffers.run[k])).store (buffers.run[k]);
    b.idle = false;
    return true;
}

bool runSteadyBand (BandState& b, const BandStep& step, SubBlock& buffers, int length, bool idleCapable) noexcept
{
    if (! isSteady (b, step, idleCapable))
        return false;

    if (step.auditioned)
        for (int k = 0; k < length; ++k)
            runAudition (b, step.route, buffers.dry[k], buffers.audition[k]);

    RegisterStagePair main (b.main);
    if (b.second[0].passesThrough() && b.second[1].passesThrough())
    {
        // Every type but the Tilt Shelf: the second stage rests on the identity. The samples
        // on which the ramp runs on, the one on which it lands, and those after it.
        const int ramping = std::clamp (main.rampLeft - 1, 0, length);
        int k = 0;
        for (; k < ramping; ++k)
        {
            const auto x = SamplePair::load (buffers.run[k]);
            changedOr (main.tickRamping (x), x).store (buffers.run[k]);
        }
        main.rampLeft -= ramping;
        for (; k < length && main.rampLeft > 0; ++k)
        {
            const auto x = SamplePair::load (buffers.run[k]);
            changedOr (main.tick (x, b.main), x).store (buffers.run[k]);
        }
        for (; k < length; ++k)
        {
            const auto x = SamplePair::load (buffers.run[k]);
            changedOr (main.tickFixed (x), x).store (buffers.run[k]);
        }
    }
    else
    {
        RegisterStagePair second (b.second);
        for (int k = 0; k < length; ++k)
        {
            const auto x = SamplePair::load (buffers.run[k]);
            changedOr (second.tick (main.tick (x, b.main), b.second), x).store (buffers.run[k]);
        }
        second.store (b.second);
    }

    main.store (b.main);
    b.idle = false;
    return true;
}

bool runSteadyPair (BandState& a, const BandStep& stepA, BandState& b, const BandStep& stepB, SubBlock& buffers,
                    int length) noexcept
{
    if (! runsMainStageOnly (a, stepA) || ! runsMainStageOnly (b, stepB))
        return false;

    // Band b takes each sample right after band a; the two recursions overlap. As in
    // runSteadyBand: the samples on which both ramps run on, those on which one lands, the rest.
    RegisterStagePair first (a.main), second (b.main);
    const int ramping = std::min (std::clamp (first.rampLeft - 1, 0, length), std::clamp (second.rampLeft - 1, 0, length));
    int k = 0;
    for (; k < ramping; ++k)
    {
        const auto x = SamplePair::load (buffers.run[k]);
        const auto y = changedOr (first.tickRamping (x), x);
        changedOr (second.tickRamping (y), y).store (buffers.run[k]);
    }
    first.rampLeft -= ramping;
    second.rampLeft -= ramping;
    for (; k < length && (first.rampLeft > 0 || second.rampLeft > 0); ++k)
    {
        const auto x = SamplePair::load (buffers.run[k]);
        const auto y = changedOr (first.tick (x, a.main), x);
        changedOr (second.tick (y, b.main), y).store (buffers.run[k]);
    }
    for (; k < length; ++k)
    {
        const auto x = SamplePair::load (buffers.run[k]);
        const auto y = changedOr (first.tickFixed (x), x);
        changedOr (second.tickFixed (y), y).store (buffers.run[k]);
    }
    first.store (a.main);
    second.store (b.main);
    a.idle = false;
    b.idle = false;
    return true;
}
} // namespace qiv
