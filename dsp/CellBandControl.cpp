#include "CellBandControl.h"
#include "CellBandSet.h"
#include "CellRowAudio.h"
#include "Sidechain.h"

namespace qiv
{
namespace
{
/** What a band's cells hear over the sub-block: the block input or the sidechain, by its route. */
void gatherCellSources (const BandStep& step, const SubBlock& buffers, int length, const BlockContext& ctx,
                        double (*sources)[2]) noexcept
{
    for (int k = 0; k < length; ++k)
        detectorSource (buffers, k, step.route, ctx.sidechainMode, ctx.sidechainSource, sources[k][0], sources[k][1]);
}

/** Asks for the lines of a band's cells that the checks below read (each cell's stages'
    coefficients and ramps) while the band before is looked at, so that the checks wait less. */
void prefetchCellChecks ([[maybe_unused]] const SpectralCells& cells) noexcept
{
#if defined(__GNUC__)
    for (const auto& c : cells.cell)
    {
        __builtin_prefetch (&c.detector[0].current);
        __builtin_prefetch (&c.detector[0].rampLeft);
        __builtin_prefetch (&c.detector[1].rampLeft);
        __builtin_prefetch (&c.peak[0].rampLeft);
        __builtin_prefetch (&c.peak[1].rampLeft);
    }
#endif
}
} // namespace

void controlCellBands (const CellJob* jobs, int count, const SubBlock& buffers, int length,
                       const BlockContext& ctx, bool guardDetectors, CellBandImage* image) noexcept
{
    // The bands whose detectors rest (the common case) go together, band after band in the
    // lanes; the others one by one.
    CellBandSet set;
    const bool together = ctx.cellLaneWidth > 1 && length <= CellBandSet::runCapacity;
    for (int j = 0; j < count; ++j)
    {
        auto& b = *jobs[j].band;
        if (j + 1 < count)
            prefetchCellChecks (jobs[j + 1].band->cells);
        const CellDynamics dyn = cellDynamicsOf (b, *jobs[j].step, ctx);
        // The rows of the audio half need the peaks' ramps, read here beside the check that reads
        // the same stages.
        jobs[j].use->peakRamps = cellPeakRamps (b.cells);
        if (together && cellDetectorsRest (b.cells))
        {
            const int n = set.count++;
            set.cells[n] = &b.cells;
            set.use[n] = jobs[j].use;
            set.dynamics[n] = dyn;
            gatherCellSources (*jobs[j].step, buffers, length, ctx, set.source[n]);
            continue;
        }
        if (image != nullptr && image->ahead && cellImageTakes (*image, b.cells))
            writeBackCellImage (*image);  // the band left the set: its cells run from their own states
        double sources[SubBlock::capacity][2];
        gatherCellSources (*jobs[j].step, buffers, length, ctx, sources);
        auto& use = *jobs[j].use;
        use.detectorsGuarded = controlSpectralCells (b.cells, sources, length, dyn, use) && guardDetectors;
        if (use.detectorsGuarded)
            guardCellDetectors (b.cells);
    }
    set.guardDetectors = guardDetectors;
    set.image = image;
    controlCellBandSet (set, length, ctx.cellLaneWidth);
    for (int n = 0; n < set.count; ++n)
        set.use[n]->detectorsGuarded = guardDetectors;
}

void runCellsOfBand (BandState& b, const BandStep& step, const SubBlock& buffers, double (*filtered)[2], int length,
                     const BlockContext& ctx, CellUse& use) noexcept
{
    if (use.ready)
    {
        filterSpectralCells (b.cells, use, filtered, length);
        use.ready = false;
        return;
    }
    double sources[SubBlock::capacity][2];
    gatherCellSources (step, buffers, length, ctx, sources);
    runSpectralCells (b.cells, sources, filtered, length, cellDynamicsOf (b, step, ctx));
}
} // namespace qiv
