#include "BellDesignBatch.h"
#include "BandState.h"
#include "BellLanes.h"

namespace qiv
{
void designBellBatch (BellDesignBatch& batch, int laneWidth) noexcept
{
    if (batch.count == 0)
        return;
    const int rows = (batch.count + 3) / 4 * 4;
    for (int i = batch.count; i < rows; ++i)
    {
        batch.cosine[i] = 1.0;
        batch.alpha[i] = 0.0;
        batch.gainDb[i] = 0.0;
    }
    if (laneWidth == 4)
    {
        designBellBatchQuads (batch);
        return;
    }
    double* const out[5] = { batch.coeffs[0], batch.coeffs[1], batch.coeffs[2], batch.coeffs[3], batch.coeffs[4] };
    if (laneWidth == 2)
        designBellRows<Lanes2> (batch.cosine, batch.alpha, batch.gainDb, out, 0, rows);
    else
        designBellRows<Lanes1> (batch.cosine, batch.alpha, batch.gainDb, out, 0, batch.count);
}

void applyBellDesigns (const BellDesignBatch& batch) noexcept
{
    for (int i = 0; i < batch.count; ++i)
    {
        const BiquadCoeffs c { batch.coeffs[0][i], batch.coeffs[1][i], batch.coeffs[2][i], batch.coeffs[3][i],
                               batch.coeffs[4][i] };
        for (auto& stage : batch.band[i]->main)
            stage.setTarget (c);
    }
}
} // namespace qiv
