#pragma once

#include "SpectralCells.h"

namespace qiv
{
/** How the ramps of a band's nine peak filters stand (cellPeakRamps, CellRowAudio.h). */
struct CellPeakRamps
{
    bool inStep = false;  // both channels of every cell alike, and every cell that ramps with the same rampLeft
    int ramp = 0;         // with inStep: that rampLeft, if any cell ramps (else the last cell's, 0 or less)
};

/** What one cell band's control of a sub-block leaves for its audio: the cells' detectors,
    knees and followers never hear what any band filters, so they run for every cell band before
    the audio, and the peak filters then read which samples each cell's output is used on. */
struct CellUse  // what one cell band's control of a sub-block leaves for its audio
{
    alignas (64) double mask[numCells][cellRunCapacity]; // all bits set where the cell's gain after that sample's follower step is not 0, else 0
    bool everyUsed[numCells];                            // every sample of the sub-block uses the cell
    bool ready = false;                                  // the control half ran for this sub-block (else the band runs its cells as today)
    bool detectorsGuarded = false;                       // with ready: the control half also guarded the detectors' states
    CellPeakRamps peakRamps;                             // with ready: the peaks' ramps as the control half found them, which stand until the band's audio
};
} // namespace qiv
