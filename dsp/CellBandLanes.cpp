// The control of a CellBandSet two cells to a register, and the choice of the build for the
// wider lanes (LanesAvx2.cpp, LanesAvx512.cpp).

#include "CellBandSet.h"
#include "CellBandKernel.h"
#include "Lanes.h"

namespace qiv
{
void controlCellBandSet (CellBandSet& set, int length, int laneWidth) noexcept
{
    if (set.count == 0)
        return;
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
