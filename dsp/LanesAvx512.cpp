// Builds for processors with AVX-512F, DQ and VL. The static sections' wavefront, four lanes to a
// register as in LanesAvx2.cpp, and the moving bands' wavefront two registers of four side by
// side: the same AVX2 operations, but with 32 registers to hold the states and the samples in
// flight instead of 16, so that none has to wait in memory. And the detectors of dynamic bands,
// and the detected cells' detectors, knees and followers, eight to a register (Lanes8): nine
// cells fill two registers instead of three; and the peak designs of all detected cells of a
// control step, eight to a register. The same rules as in LanesAvx2.cpp: every header with
// non-template code comes first, no fused multiply-add, and this code runs only where the
// processor (and its system) has AVX-512F, DQ and VL.

#include "BellDesignBatch.h"
#include "CellBandSet.h"
#include "DesignAmplitude.h"
#include "CellRowAudio.h"
#include "CellRun.h"
#include "DetectorLanes.h"
#include "Dynamics.h"
#include "Lanes.h"
#include "Log2.h"
#include "MovingBands.h"
#include "MovingDetectors.h"
#include "PackedBands.h"
#include "SmoothedBiquad.h"
#include "SpectralCells.h"
#include "WideLanes.h"

#include <algorithm>

#if QIV_SSE2_LANES && defined(__GNUC__)
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512dq,avx512vl")

// GCC 12 takes the undefined upper halves inside some AVX-512 intrinsics for uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include "BellLanes.h"
#include "CellBandKernel.h"
#include "CellLaneKernel.h"
#include "CellRowKernel.h"
#include "CellRunKernel.h"
#include "DetectorLaneKernel.h"
#include "MovingDetectorKernel.h"
#include "MovingWavefrontKernel.h"
#include "WavefrontKernel.h"

#include "Lanes4.h"
#include "Lanes8.h"

namespace qiv
{
namespace
{
/** registers 1 … 4 or 8: the 32 registers hold the states of eight. */
void runQuads (PackedBands::Sections& sections, int first, double (*pairs)[2], int length, int registers,
               GuardGrid guard) noexcept
{
    switch (registers)
    {
        case 1: runWavefront<Lanes4, 1> (sections, first, pairs, length, guard); break;
        case 2: runWavefront<Lanes4, 2> (sections, first, pairs, length, guard); break;
        case 3: runWavefront<Lanes4, 3> (sections, first, pairs, length, guard); break;
        case 4: runWavefront<Lanes4, 4> (sections, first, pairs, length, guard); break;
        default: runWavefront<Lanes4, 8> (sections, first, pairs, length, guard); break;
    }
}

void runEights (const DetectorRoutes& routes, int length, double powerCoeff) noexcept
{
    runDetectorKernel<Lanes8> (routes, length, powerCoeff);
}

void runMovingEights (MovingDetectors& detectors, double* gainDb, const double (*pairs)[2], double powerCoeff) noexcept
{
    runMovingDetectorLanes<Lanes8> (detectors, gainDb, pairs, powerCoeff);
}

void runCells (SpectralCells& cells, const double (*detector)[2], int length, const CellDynamics& dyn,
               CellRows<8>& rows, bool* everyUsed) noexcept
{
    detectCellsAtRest<Lanes8> (cells, detector, length, dyn.powerCoeff, rows);
    followCellGains<Lanes8> (cells, rows, length, dyn, everyUsed);
}

void runMovingOctets (MovingSections& sections, int first, double (*pairs)[2], int length) noexcept
{
    runMovingWavefront<Lanes4, 2> (sections, first, pairs, length);
}

void designBellEights (const double* cosine, const double* alpha, const double* gainDb, double* const* coeffs,
                       int rows) noexcept
{
    designBellRows<Lanes8> (cosine, alpha, gainDb, coeffs, 0, rows);
}

void runCellRowOctet (const CellRowBand* bands, int count, double (*run)[2], int length, bool guard) noexcept
{
    CellRowFront<Lanes8> front;
    runCellRowIn (front, bands, count, run, length, guard);
}

void controlEights (CellBandSet& set, int length) noexcept
{
    controlCellBandSetIn<Lanes8, 4> (set, length);
}

void runCellRunEights (CellRunRecord& record, int r, double (*pairs)[2], int periods) noexcept
{
    CellRunFront<Lanes8> front;
    front.run (record.reg[r], record, r, pairs, periods);
}
} // namespace
} // namespace qiv

#pragma GCC diagnostic pop
#pragma GCC pop_options

namespace qiv
{
bool processorRunsAvx512vl() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
           && __builtin_cpu_supports ("avx512dq");
}

void runDetectorEightLanes (const DetectorRoutes& routes, int length, double powerCoeff) noexcept
{
    runEights (routes, length, powerCoeff);
}

void runMovingDetectorEights (MovingDetectors& detectors, double* gainDb, const double (*pairs)[2],
                              double powerCoeff) noexcept
{
    runMovingEights (detectors, gainDb, pairs, powerCoeff);
}

void runMovingWavefrontOctets (MovingSections& sections, int first, double (*pairs)[2], int length) noexcept
{
    runMovingOctets (sections, first, pairs, length);
}

void runWavefrontQuadsManyRegisters (PackedBands::Sections& sections, int first, double (*pairs)[2], int length,
                                     int registers, GuardGrid guard) noexcept
{
    runQuads (sections, first, pairs, length, registers, guard);
}

int widestCellLaneWidth() noexcept
{
    static const int width = processorRunsAvx512vl() ? 8 : widestLaneWidth();
    return width;
}

void runCellDetectorsEight (SpectralCells& cells, const double (*detector)[2], int length, const CellDynamics& dyn,
                            CellRows<8>& rows, bool* everyUsed) noexcept
{
    runCells (cells, detector, length, dyn, rows, everyUsed);
}

void designBellRowsEightLanes (const double* cosine, const double* alpha, const double* gainDb, double* const* coeffs,
                               int rows) noexcept
{
    designBellEights (cosine, alpha, gainDb, coeffs, rows);
}

void runCellRowOctets (const CellRowBand* bands, int count, double (*run)[2], int length, bool guard) noexcept
{
    runCellRowOctet (bands, count, run, length, guard);
}

void controlCellBandSetEight (CellBandSet& set, int length) noexcept
{
    controlEights (set, length);
}

void runCellRunOctet (CellRunRecord& record, int r, double (*pairs)[2], int periods) noexcept
{
    runCellRunEights (record, r, pairs, periods);
}
} // namespace qiv
#else
namespace qiv
{
bool processorRunsAvx512vl() noexcept { return false; }
void runDetectorEightLanes (const DetectorRoutes&, int, double) noexcept {}
void runMovingDetectorEights (MovingDetectors&, double*, const double (*)[2], double) noexcept {}
void runWavefrontQuadsManyRegisters (PackedBands::Sections&, int, double (*)[2], int, int, GuardGrid) noexcept {}
int widestCellLaneWidth() noexcept { return widestLaneWidth(); }
void runCellDetectorsEight (SpectralCells&, const double (*)[2], int, const CellDynamics&, CellRows<8>&, bool*) noexcept {}
void runMovingWavefrontOctets (MovingSections&, int, double (*)[2], int) noexcept {}
void designBellRowsEightLanes (const double*, const double*, const double*, double* const*, int) noexcept {}
void runCellRowOctets (const CellRowBand*, int, double (*)[2], int, bool) noexcept {}
void controlCellBandSetEight (CellBandSet&, int) noexcept {}
void runCellRunOctet (CellRunRecord&, int, double (*)[2], int) noexcept {}
} // namespace qiv
#endif
