// The control of a CellBandSet two cells to a register, and the choice of the build for the
// wider lanes (LanesAvx2.cpp, LanesAvx512.cpp).

#include "CellBandSet.h"
#include "CellBandKernel.h"
#include "Lanes.h"

#include <algorithm>

namespace qiv
{
bool cellImageHolds (CellBandImage& image, const CellBandSet& set, int laneWidth) noexcept
{
    bool holds = image.count == set.count && image.width == laneWidth;
    for (int n = 0; n < set.count; ++n)
    {
        const SpectralCells& cells = *set.cells[n];
        const double layout[3] = { cells.lastFreq, cells.lastQ, cells.lastSampleRate };
        holds = holds && image.cells[n] == &cells && std::equal (layout, layout + 3, image.layout[n]);
        image.cells[n] = &cells;
        std::copy (layout, layout + 3, image.layout[n]);
    }
    image.count = set.count;
    image.width = laneWidth;
    return holds;
}

void controlCellBandSet (CellBandSet& set, int length, int laneWidth) noexcept
{
    if (set.count == 0)
        return;
    set.imageHolds = set.image != nullptr && cellImageHolds (*set.image, set, laneWidth);
    if (laneWidth == 8)
        controlCellBandSetEight (set, length);
    else if (laneWidth == 4)
        controlCellBandSetFour (set, length);
    else
        controlCellBandSetIn<Lanes2, 4> (set, length);
    for (int j = 0; j < set.count; ++j)
        set.use[j]->ready = true;
}
} // namespace qiv
