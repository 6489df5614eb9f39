#include "CellRowBands.h"
#include "BandAudition.h"
#include "BandFastPaths.h"

namespace qiv
{
bool joinsCellRow (const BandState& b, const BandStep& step, const CellUse& use, const BlockContext& ctx) noexcept
{
    return use.ready && ctx.cellLaneWidth >= 4 && b.cells.active && runsFullyInAsPair (b, step)
           && b.second[0].passesThrough() && b.second[1].passesThrough() && fitsCellRow (b.main, b.cells);
}

void CellRowGathering::filter (SubBlock& buffers, int length, const BlockContext& ctx, bool guardStates) noexcept
{
    if (count == 0)
        return;
    // The audition hears the block input alone: it may run before the row.
    for (int j = 0; j < count; ++j)
        if (steps[j]->auditioned)
            for (int k = 0; k < length; ++k)
                runAudition (*bands[j], steps[j]->route, buffers.dry[k], buffers.audition[k]);
    runCellRow (members, count, buffers.run, length, ctx.cellLaneWidth, false);
    for (int j = 0; j < count; ++j)
    {
        uses[j]->ready = false;  // taken
        bands[j]->idle = false;
        if (guardStates)
            guardBandStages (*bands[j], *steps[j]);
    }
    count = 0;
}
} // namespace qiv
