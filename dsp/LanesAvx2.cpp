// The lane kernels four lanes to a register. This unit is built for the baseline processor
// like the rest; only the code between the target switches below uses AVX2, and it runs only
// where processorRunsAvx2() says so. Every header with non-template code comes first, so that
// no shared inline function is ever built for AVX2. No fused multiply-add is enabled: each lane
// rounds exactly as the two-lane and scalar code do.

#include "BellDesignBatch.h"
#include "CellBandSet.h"
#include "CellRowAudio.h"
#include "CellRun.h"
#include "DesignAmplitude.h"
#include "DetectorLanes.h"
#include "Dynamics.h"
#include "Log2.h"
#include "Lanes.h"
#include "MovingBands.h"
#include "MovingDetectors.h"
#include "MovingGains.h"
#include "SmoothedBiquad.h"
#include "SpectralCells.h"
#include "WideLanes.h"

#include <cstdint>
#include <type_traits>

#if QIV_SSE2_LANES && defined(__GNUC__)
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")

#include "BellLanes.h"
#include "CellBandKernel.h"
#include "CellLaneKernel.h"
#include "CellRowKernel.h"
#include "CellRunKernel.h"
#include "DetectorLaneKernel.h"
#include "MovingDetectorKernel.h"
#include "MovingGainsKernel.h"
#include "MovingWavefrontKernel.h"
#include "WavefrontKernel.h"

#include "Lanes4.h"

namespace qiv
{
namespace
{
// The sixteen-register form runs at most four registers at once, so larger counts go in groups of
// four, with first moving on by 8 for each group. For example, 10 registers run four from first,
// four from first + 8, and then the remaining 2 from first + 16 through the switch. Any count of
// one or more leaves 1 to 4 after the loop.
void runWavefrontQuad (PackedBands::Sections& sections, int first, double (*pairs)[2], int length, int registers,
                       GuardGrid guard) noexcept
{
    // Sixteen registers hold the states of four at most: more run as wavefronts of four in turn,
    // which gives the same samples.
    for (; registers > 4; registers -= 4, first += 8)
        runWavefront<Lanes4, 4> (sections, first, pairs, length, guard);
    // runWavefront takes its register count as a template argument, so the count known only at run
    // time picks one of the built forms here. Anything other than 1, 2 or 3 takes the
    // four-register form.
    switch (registers)
    {
        case 1: runWavefront<Lanes4, 1> (sections, first, pairs, length, guard); break;
        case 2: runWavefront<Lanes4, 2> (sections, first, pairs, length, guard); break;
        case 3: runWavefront<Lanes4, 3> (sections, first, pairs, length, guard); break;
        default: runWavefront<Lanes4, 4> (sections, first, pairs, length, guard); break;
    }
}

// The moving bands' wavefront always uses a single four-lane register here; the AVX-512 unit runs
// two side by side instead.
void runMovingQuad (MovingSections& sections, int first, double (*pairs)[2], int length) noexcept
{
    runMovingWavefront<Lanes4, 1> (sections, first, pairs, length);
}

// The dynamic bands' detectors, four to a register, built inside the AVX2 target switch.
void runQuads (const DetectorRoutes& routes, int length, double powerCoeff) noexcept
{
    runDetectorKernel<Lanes4> (routes, length, powerCoeff);
}

// Advances the moving detectors with four lanes per register and writes their gains through
// gainDb.
void runMovingDetectorFours (MovingDetectors& detectors, double* gainDb, const double (*pairs)[2],
                             double powerCoeff) noexcept
{
    runMovingDetectorLanes<Lanes4> (detectors, gainDb, pairs, powerCoeff);
}

// Designs every row from 0 up to rows, four rows per register, reading the cosine, alpha and gain
// arrays and writing through coeffs.
void designBellQuads (const double* cosine, const double* alpha, const double* gainDb, double* const* coeffs,
                      int rows) noexcept
{
    designBellRows<Lanes4> (cosine, alpha, gainDb, coeffs, 0, rows);
}

bool smoothGainQuads (MovingGains& gains, double controlSmoothing) noexcept
{
    return smoothMovingGainLanes<Lanes4> (gains, controlSmoothing);
}

void stepGainQuads (MovingGains& gains, MovingSections& sections, int period) noexcept
{
    stepMovingGainLanes<Lanes4> (gains, sections, period);
}

// Detection runs first and is given the same rows that followCellGains then works from, so
// swapping the two calls would change what the followers see. everyUsed is passed through to the
// follower.
void runCells (SpectralCells& cells, const double (*detector)[2], int length, const CellDynamics& dyn,
               CellRows<4>& rows, bool* everyUsed) noexcept
{
    detectCellsAtRest<Lanes4> (cells, detector, length, dyn.powerCoeff, rows);
    followCellGains<Lanes4> (cells, rows, length, dyn, everyUsed);
}

// The front is built fresh on each call, so no lane state carries over from one call to the next.
void runCellRowQuad (const CellRowBand* bands, int count, double (*run)[2], int length, bool guard) noexcept
{
    CellRowFront<Lanes4> front;
    runCellRowIn (front, bands, count, run, length, guard);
}

void controlFours (CellBandSet& set, int length) noexcept
{
    controlCellBandSetIn<Lanes4, 4> (set, length);
}

// Runs register r of the record from that register's own state, record.reg[r], over the given
// number of periods.
void runCellRunFours (CellRunRecord& record, int r, double (*pairs)[2], int periods) noexcept
{
    CellRunFront<Lanes4> front;
    front.run (record.reg[r], record, r, pairs, periods);
}
} // namespace
} // namespace qiv

#pragma GCC pop_options

namespace qiv
{
// Always runs four lanes, even on a processor that could run eight.
void runDetectorFourLanes (const DetectorRoutes& routes, int length, double powerCoeff) noexcept
{
    runQuads (routes, length, powerCoeff);
}

// The static local is set once in a thread-safe way, so the processor check runs only on the first
// call. Where AVX-512 VL is present, the detectors run eight to a register in the AVX-512 unit
// instead.
void runDetectorQuads (const DetectorRoutes& routes, int length, double powerCoeff) noexcept
{
    static const bool eightLanes = processorRunsAvx512vl();
    if (eightLanes)
        runDetectorEightLanes (routes, length, powerCoeff);
    else
        runQuads (routes, length, powerCoeff);
}

void runMovingDetectorQuads (MovingDetectors& detectors, double* gainDb, const double (*pairs)[2],
                             double powerCoeff) noexcept
{
    runMovingDetectorFours (detectors, gainDb, pairs, powerCoeff);
}

// Keeps the sixteen-register form on any processor, including one with AVX-512.
void runWavefrontQuadsFewRegisters (PackedBands::Sections& sections, int first, double (*pairs)[2], int length,
                                    int registers, GuardGrid guard) noexcept
{
    runWavefrontQuad (sections, first, pairs, length, registers, guard);
}

// On AVX-512 the 32-register form runs up to eight registers in one wavefront instead of splitting
// them into groups of four.
void runWavefrontQuads (PackedBands::Sections& sections, int first, double (*pairs)[2], int length, int registers,
                        GuardGrid guard) noexcept
{
    static const bool manyRegisters = processorRunsAvx512vl();
    if (manyRegisters)
        runWavefrontQuadsManyRegisters (sections, first, pairs, length, registers, guard);
    else
        runWavefrontQuad (sections, first, pairs, length, registers, guard);
}

// These public entry points are built outside the target switch for the baseline processor, so
// baseline code can call them; only the functions they forward to use AVX2.
void runMovingWavefrontQuads (MovingSections& sections, int first, double (*pairs)[2], int length) noexcept
{
    runMovingQuad (sections, first, pairs, length);
}

void designBellRowsFourLanes (const double* cosine, const double* alpha, const double* gainDb, double* const* coeffs,
                              int rows) noexcept
{
    designBellQuads (cosine, alpha, gainDb, coeffs, rows);
}

bool smoothMovingGainQuads (MovingGains& gains, double controlSmoothing) noexcept
{
    return smoothGainQuads (gains, controlSmoothing);
}

void stepMovingGainQuads (MovingGains& gains, MovingSections& sections, int period) noexcept
{
    stepGainQuads (gains, sections, period);
}

void runCellDetectorsWide (SpectralCells& cells, const double (*detector)[2], int length, const CellDynamics& dyn,
                           CellRows<4>& rows, bool* everyUsed) noexcept
{
    runCells (cells, detector, length, dyn, rows, everyUsed);
}

void runCellRowQuads (const CellRowBand* bands, int count, double (*run)[2], int length, bool guard) noexcept
{
    runCellRowQuad (bands, count, run, length, guard);
}

void controlCellBandSetFour (CellBandSet& set, int length) noexcept
{
    controlFours (set, length);
}

void runCellRunQuad (CellRunRecord& record, int r, double (*pairs)[2], int periods) noexcept
{
    runCellRunFours (record, r, pairs, periods);
}
} // namespace qiv
#else
namespace qiv
{
// Where the AVX2 code is not built (no SSE2 lanes or no GCC-style compiler), every entry point
// still exists so the program links, and each one does nothing.
void runDetectorQuads (const DetectorRoutes&, int, double) noexcept {}
void runDetectorFourLanes (const DetectorRoutes&, int, double) noexcept {}
void runMovingDetectorQuads (MovingDetectors&, double*, const double (*)[2], double) noexcept {}
void runWavefrontQuads (PackedBands::Sections&, int, double (*)[2], int, int, GuardGrid) noexcept {}
void runWavefrontQuadsFewRegisters (PackedBands::Sections&, int, double (*)[2], int, int, GuardGrid) noexcept {}
void runCellDetectorsWide (SpectralCells&, const double (*)[2], int, const CellDynamics&, CellRows<4>&, bool*) noexcept {}
void runMovingWavefrontQuads (MovingSections&, int, double (*)[2], int) noexcept {}
void designBellRowsFourLanes (const double*, const double*, const double*, double* const*, int) noexcept {}
bool smoothMovingGainQuads (MovingGains&, double) noexcept { return true; }
void stepMovingGainQuads (MovingGains&, MovingSections&, int) noexcept {}
void runCellRowQuads (const CellRowBand*, int, double (*)[2], int, bool) noexcept {}
void controlCellBandSetFour (CellBandSet&, int) noexcept {}
void runCellRunQuad (CellRunRecord&, int, double (*)[2], int) noexcept {}
} // namespace qiv
#endif
