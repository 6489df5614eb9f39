/*
 * Designs a control step's batched Bell rows at the chosen lane width, then hands the coefficients
 * to their stages. designBellBatch computes the band rows and then any cell rows; applyBellDesigns
 * must follow it, since it only reads finished rows and turns them into main-stage and cell peak
 * targets.
 */
#include "BellDesignBatch.h"
#include "BandState.h"
#include "BellLanes.h"
#include "SpectralCells.h"
#include "WideLanes.h"

namespace qiv
{
namespace
{
template <int Rows>
void designRows (BellRows<Rows>& rows, int width) noexcept
{
    double* const out[5] = { rows.coeffs[0], rows.coeffs[1], rows.coeffs[2], rows.coeffs[3], rows.coeffs[4] };
    designBellRowsAt (width, rows.cosine, rows.alpha, rows.gainDb, out, rows.count);
}
} // namespace

void designBellRowsAt (int width, double* cosine, double* alpha, double* gainDb, double* const* coeffs,
                       int count) noexcept
{
    if (count == 0)
        return;
    // Rounds count up to a whole register, e.g. count 5 at width 4 gives 8, so rows 5 to 7 receive
    // 0 dB Bell inputs first.
    const int rows = (count + width - 1) / width * width;
    for (int i = count; i < rows; ++i)
    {
        cosine[i] = 1.0;
        alpha[i] = 0.0;
        gainDb[i] = 0.0;
    }
    switch (width)
    {
        case 8: designBellRowsEightLanes (cosine, alpha, gainDb, coeffs, rows); break;
        case 4: designBellRowsFourLanes (cosine, alpha, gainDb, coeffs, rows); break;
        case 2: designBellRows<Lanes2> (cosine, alpha, gainDb, coeffs, 0, rows); break;
        default: designBellRows<Lanes1> (cosine, alpha, gainDb, coeffs, 0, rows); break;
    }
}

void designBellBatch (BellDesignBatch& batch, int laneWidth) noexcept
{
    designRows (batch.bands, laneWidth);
    // Up to 288 cells: eight to a register where the processor has them.
    if (batch.cells.count > 0)
        designRows (batch.cells, laneWidth == 4 ? widestCellLaneWidth() : laneWidth);
}

void applyBellDesigns (const BellDesignBatch& batch) noexcept
{
    for (int i = 0; i < batch.bands.count; ++i)
    {
        const auto c = batch.bands.designed (i);
        // Both channels get the same target, keeping the stage pair's coefficients identical.
        for (auto& stage : batch.band[i]->main)
            stage.setTarget (c);
    }
    setCellPeakTargets (batch);
}
} // namespace qiv
