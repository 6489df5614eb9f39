#pragma once

// The AVX2 forms of the lane kernels (four doubles to a register), built into LanesAvx2.cpp and
// run only where the processor has AVX2, and their AVX-512 forms (LanesAvx512.cpp), run only
// where it has AVX-512. They give the same bits as the two-lane forms.

#include "DetectorLanes.h"
#include "PackedBands.h"
#include "SpectralCells.h"

namespace qiv
{
/** Whether this processor runs AVX2 code (and its system saves the wide registers). */
bool processorRunsAvx2() noexcept;

/** The widest lanes this processor runs: 4 with AVX2, else 2 (an SSE2 register, or plain
    arrays where there is none). The engine takes it at preparation; every width, 1 included,
    gives the same bits. */
int widestLaneWidth() noexcept;

/** The lane detector of dynamic bands at the four-lane width: eight bands to an AVX-512
    register where the processor runs AVX-512 (processorRunsAvx512vl), else four to an AVX2 one. */
void runDetectorQuads (const DetectorRoutes& routes, int length, double powerCoeff) noexcept;

/** The two builds runDetectorQuads chooses between, on their own for the tests that compare
    them with the one-lane form; the second only where processorRunsAvx512vl(). */
void runDetectorFourLanes (const DetectorRoutes& routes, int length, double powerCoeff) noexcept;
void runDetectorEightLanes (const DetectorRoutes& routes, int length, double powerCoeff) noexcept;

/** Registers of sections side by side in the wavefront kernels, at most; eight in the four-lane
    one over runs of at least longWavefrontRun samples. */
constexpr int maxWavefrontRegisters = 4;
constexpr int longWavefrontRun = 128;

/** The static sections first … first + 2·registers − 1 (registers 1 … 4 or 8) over a run of
    channel pairs as a wavefront, two sections with both their channels to an AVX2 register,
    guarded on the grid. Built twice: for AVX2, and for AVX-512VL with twice the registers; the
    second runs where the processor has it. */
void runWavefrontQuads (PackedBands::Sections& sections, int first, double (*pairs)[2], int length, int registers,
                        GuardGrid guard) noexcept;

/** Whether this processor runs AVX-512F, DQ and VL code (and its system saves those registers). */
bool processorRunsAvx512vl() noexcept;

/** The two builds of runWavefrontQuads on their own, for the tests that compare them; the second
    only where processorRunsAvx512vl(). */
void runWavefrontQuadsFewRegisters (PackedBands::Sections& sections, int first, double (*pairs)[2], int length,
                                    int registers, GuardGrid guard) noexcept;
void runWavefrontQuadsManyRegisters (PackedBands::Sections& sections, int first, double (*pairs)[2], int length,
                                     int registers, GuardGrid guard) noexcept;

/** The detected cells' detectors (all at rest), knees and gain followers over a run, four cells
    to a register: the cells' use masks into rows, whether each was used throughout into everyUsed. */
void runCellDetectorsWide (SpectralCells& cells, const double (*detector)[2], int length, const CellDynamics& dyn,
                           CellRows<4>& rows, bool* everyUsed) noexcept;

/** The widest lanes the detected cells' detectors, knees and followers run in: 8 where the
    processor runs AVX-512VL (nine cells then fill two registers instead of three), else
    widestLaneWidth(). The engine takes it at preparation; every width gives the same bits. */
int widestCellLaneWidth() noexcept;

/** runCellDetectorsWide eight cells to an AVX-512 register; only where widestCellLaneWidth() is 8. */
void runCellDetectorsEight (SpectralCells& cells, const double (*detector)[2], int length, const CellDynamics& dyn,
                            CellRows<8>& rows, bool* everyUsed) noexcept;
} // namespace qiv
