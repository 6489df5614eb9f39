#include "BlockMeters.h"
#include "OutputStage.h"

#include <cmath>

namespace qiv
{
void writeMeters (EqEngine& e, const BandSnapshot& settings, bool bypass, const double* peak) noexcept
{
    auto& m = e.meters;
    m.inputPeak[0].store (meterPeak (peak[0]), std::memory_order_relaxed);
    m.inputPeak[1].store (meterPeak (peak[1]), std::memory_order_relaxed);
    for (int b = 0; b < numBands; ++b)
    {
        auto& band = e.bands[b];
        // Cells that are not running keep their gains: once written, their meters stay right.
        if (band.cells.active || ! band.cellMetersCurrent)
        {
            for (int k = 0; k < numCells; ++k)
                m.cellGainDb[b][k].store ((float) band.cells.cell[k].gainDb, std::memory_order_relaxed);
            band.cellMetersCurrent = ! band.cells.active;
        }
        const double live = settings[(size_t) b].spectral ? band.cells.gainSumDb : band.dynamicGainDb;
        m.bandGainDb[b].store (bypass ? 0.0f : (float) (live * band.fade), std::memory_order_relaxed);
        // A silent detector reads −120 dB without a logarithm; that is 10·log10 of the 1e-12 floor.
        const double level = band.envelope > 1e-12 ? 10.0 * std::log10 (band.envelope) : -120.0;
        m.detectorDb[b].store ((float) level, std::memory_order_relaxed);
    }
}
} // namespace qiv
