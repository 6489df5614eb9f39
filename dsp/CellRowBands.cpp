#include "CellRowBands.h"
#include "BandAudition.h"
#include "BandFastPaths.h"
#include "StagePair.h"

namespace qiv
{
bool joinsCellRow (const BandState& b, const BandStep& step, const CellUse& use, const BlockContext& ctx) noexcept
{
    return use.ready && ctx.cellLaneWidth >= 4 && b.cells.active && runsFullyInAsPair (b, step)
           && b.second[0].passesThrough() && b.second[1].passesThrough() && fitsCellRow (b.main, use.peakRamps);
}

namespace
{
/** How many of count gathered bands, from the first, the row takes; the rest filter band by band
    after it. A register's fill and drain cost what its bands' own passes would, so registers hold
    as many bands as they can: with eight to a register, whole ones, or six or seven bands, or
    else four in a register of four; with four, whole ones. (qiv_cell_row_bench: a band's own
    passes cost about 1.4 bands in a full register of either width, a register of one band
    about 4 of them.) */
int bandsForRow (int count, int laneWidth) noexcept
{
    const int whole = count / laneWidth * laneWidth, left = count - whole;
    if (laneWidth == 8)
        return whole + (left >= 6 ? left : left >= 4 ? 4 : 0);
    return whole;
}
} // namespace

void CellRowGathering::filter (SubBlock& buffers, int length, const BlockContext& ctx, bool guardStates) noexcept
{
    if (count == 0)
        return;
    const int inRow = bandsForRow (count, ctx.cellLaneWidth);
    // The audition hears the block input alone: it may run before the row.
    for (int j = 0; j < inRow; ++j)
        if (steps[j]->auditioned)
            for (int k = 0; k < length; ++k)
                runAudition (*bands[j], steps[j]->route, buffers.dry[k], buffers.audition[k]);
    // The row guards the stages it runs (the main stages and the peak filters) as it hands them
    // back; the band's other stages are guarded here, as guardBandStages would.
    runCellRow (members, inRow, buffers.run, length, ctx.cellLaneWidth, guardStates);
    for (int j = 0; j < inRow; ++j)
    {
        auto& band = *bands[j];
        uses[j]->ready = false;  // taken
        band.idle = false;
        if (guardStates)
        {
            guardStagesBesideMain (band, *steps[j]);
            if (steps[j]->auditioned)
                guardStagePair (band.audition);
            if (! uses[j]->detectorsGuarded)  // else the cells' control guarded them in this sub-block
                guardCellDetectors (band.cells);
        }
    }
    for (int j = inRow; j < count; ++j)
    {
        runSteadyCellBand (*bands[j], *steps[j], buffers, length, ctx, *uses[j]);
        if (guardStates)
            guardBandStages (*bands[j], *steps[j]);
    }
    count = 0;
}
} // namespace qiv
