// The static sections' wavefront, four lanes to a register as in LanesAvx2.cpp, built a second
// time for processors with AVX-512VL: the same AVX2 operations, but with 32 registers to hold the
// states and the samples in flight instead of 16, so that none has to wait in memory. The same
// rules as there: every header with non-template code comes first, no fused multiply-add, and
// this code runs only where the processor (and its system) has AVX-512VL.

#include "Lanes.h"
#include "MovingBands.h"
#include "PackedBands.h"
#include "WideLanes.h"

#if QIV_SSE2_LANES && defined(__GNUC__)
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512vl")

#include "MovingWavefrontKernel.h"
#include "WavefrontKernel.h"

#include "Lanes4.h"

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

void runMovingOctets (MovingSections& sections, int first, double (*pairs)[2], int length) noexcept
{
    runMovingWavefront<Lanes4, 2> (sections, first, pairs, length);
}
} // namespace
} // namespace qiv

#pragma GCC pop_options

namespace qiv
{
bool processorRunsAvx512vl() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl");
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
} // namespace qiv
#else
namespace qiv
{
bool processorRunsAvx512vl() noexcept { return false; }
void runWavefrontQuadsManyRegisters (PackedBands::Sections&, int, double (*)[2], int, int, GuardGrid) noexcept {}
void runMovingWavefrontOctets (MovingSections&, int, double (*)[2], int) noexcept {}
} // namespace qiv
#endif
