#pragma once

// The audio of a row of consecutive steady detected-cell bands as one wavefront: every band's
// main stage, its nine cells' peak filters (each cell's output taken only where its use mask is
// set) and the band's "changed or as it came" step, the bands in series. W bands share each
// register, lane j holding band j's stage and working on sample n − j, so that one visit of the
// band's ten stages moves every sample one band on; the two channels are two registers. The
// arithmetic per stage and sample is RegisterStagePair::tick's and the peak filters' pass by pass,
// so samples, states and coefficients come out bit for bit as band after band would leave them.

#include "CellUse.h"
#include "SmoothedBiquad.h"
#include "SpectralCells.h"

namespace qiv
{
/** A band's stages in the row: its main stage, then cell k's peak filter as stage k + 1. */
constexpr int cellRowStages = 1 + numCells;

/** One band of a row and what its cells' control left for this run. */
struct CellRowBand
{
    SmoothedBiquad* main;  // the band's own stage, channels 0 and 1
    SpectralCells* cells;
    const CellUse* use;    // which samples each cell's output replaces its input on
};

/** Whether a band's stages can join a row: both channels of the main stage alike bit for bit
    (coefficients, ramp and its steps and target), both channels of each peak filter ramping in
    step, and every stage that ramps ending its ramp at the same sample as the others. */
bool fitsCellRow (const SmoothedBiquad* main, const SpectralCells& cells) noexcept;

/** fitsCellRow with the cells' part already looked at: their peaks' cellPeakRamps. */
bool fitsCellRow (const SmoothedBiquad* main, CellPeakRamps peaks) noexcept;

/** The peak filters' side of fitsCellRow, kept apart so that the cells' control, which has just
    read the same stages, can take it while they are in cache. */
CellPeakRamps cellPeakRamps (const SpectralCells& cells) noexcept;

/** The bands of a row (each fitting, see fitsCellRow) over a run of at most cellRunCapacity
    channel pairs, in place, bands[0] first. laneWidth: bands to a register, 1, 2, 4 (AVX2) or 8
    (AVX-512, with a register of four for what is left beside registers of six to eight); every
    width gives the same bits. With guard set the run ends a control period:
    the stages' states are guarded as SmoothedBiquad::guardStates does, once, after the last sample. */
void runCellRow (const CellRowBand* bands, int count, double (*run)[2], int length, int laneWidth, bool guard) noexcept;

/** runCellRow in registers of four bands (AVX2, LanesAvx2.cpp) and of eight (AVX-512,
    LanesAvx512.cpp), the last register holding what is left; only where the processor runs
    that build. */
void runCellRowQuads (const CellRowBand* bands, int count, double (*run)[2], int length, bool guard) noexcept;
void runCellRowOctets (const CellRowBand* bands, int count, double (*run)[2], int length, bool guard) noexcept;
} // namespace qiv
