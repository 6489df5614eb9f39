#pragma once

// The AVX2 forms of the lane kernels (four doubles to a register), built into LanesAvx2.cpp and
// run only where the processor has AVX2. They give the same bits as the two-lane forms.

#include "DetectorLanes.h"
#include "SpectralCells.h"

namespace qiv
{
/** Whether this processor runs AVX2 code (and its system saves the wide registers). */
bool processorRunsAvx2() noexcept;

/** Four lanes to an AVX2 register when true, two to an SSE2 register when false. Set at start
    from processorRunsAvx2(); tests switch it to compare the widths. */
extern bool wideLanes;

/** The lane detector of dynamic bands, four bands to a register. */
void runDetectorQuads (const DetectorRoutes& routes, int length, double powerCoeff) noexcept;

/** The detected cells' detectors (all at rest), knees and gain followers over a run, four cells
    to a register: the cells' use masks into rows, whether each was used throughout into everyUsed. */
void runCellDetectorsWide (SpectralCells& cells, const double (*detector)[2], int length, const CellDynamics& dyn,
                           CellRows<4>& rows, bool* everyUsed) noexcept;
} // namespace qiv
