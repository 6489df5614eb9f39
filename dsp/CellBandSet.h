#pragma once

// The detected cells of many cell bands taken together for one sub-block's control: every
// band's nine cells side by side, band after band, so that the lanes of every register are
// filled across bands and the follower chains of several registers overlap.

#include "CellUse.h"
#include "ControlInterval.h"
#include "SpectralCells.h"

namespace qiv
{
struct CellBandSet
{
    static constexpr int capacity = numBands;
    static constexpr int runCapacity = controlInterval;  // samples
    static_assert (runCapacity <= cellRunCapacity, "the control of a sub-block fits its use masks");

    int count = 0;                      // bands taken
    SpectralCells* cells[capacity];     // each band's cells, detectors at rest in band-pass form
    CellUse* use[capacity];             // where each band's control goes
    CellDynamics dynamics[capacity];    // each band's settings (every band: the same powerCoeff)
    alignas (64) double source[capacity][runCapacity][2];  // what each band's cells hear, per sample
    bool guardDetectors = false;        // the sub-block ends a control period: the detectors' states are guarded as they are stored
};

/** The control of every band in the set over length samples (at most runCapacity), laneWidth
    2, 4 or 8 (8 only where widestCellLaneWidth() is 8, 4 only where processorRunsAvx2()): each
    band's cells advance as controlSpectralCells would advance them, and its use is ready. */
void controlCellBandSet (CellBandSet& set, int length, int laneWidth) noexcept;

/** controlCellBandSet's builds four and eight cells to a register, on their own. */
void controlCellBandSetFour (CellBandSet& set, int length) noexcept;
void controlCellBandSetEight (CellBandSet& set, int length) noexcept;
} // namespace qiv
