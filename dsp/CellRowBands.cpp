#include "CellRowBands.h"
#include "BandAudition.h"
#include "BandFastPaths.h"
#include "StagePair.h"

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
    // The row guards the stages it runs (the main stages and the peak filters) as it hands them
    // back; the band's other stages are guarded here, as guardBandStages would.
    runCellRow (members, count, buffers.run, length, ctx.cellLaneWidth, guardStates);
    for (int j = 0; j < count; ++j)
    {
        auto& band = *bands[j];
        uses[j]->ready = false;  // taken
        band.idle = false;
        if (guardStates)
        {
            guardStagesBesideMain (band, *steps[j]);
            if (steps[j]->auditioned)
                guardStagePair (band.audition);
            for (auto& c : band.cells.cell)
                guardStagePair (c.detector);
        }
    }
    count = 0;
}
} // namespace qiv
