// The control of a CellBandSet four cells to an AVX2 register. The rules of LanesAvx2.cpp hold:
// every header with non-template code comes first, no fused multiply-add, and this code runs
// only where processorRunsAvx2() says so.

#include "CellBandSet.h"
#include "Dynamics.h"
#include "Lanes.h"
#include "Log2.h"
#include "SpectralCells.h"

#if QIV_SSE2_LANES && defined(__GNUC__)
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")

#include "CellBandKernel.h"

#include "Lanes4.h"

namespace qiv
{
namespace
{
void controlFours (CellBandSet& set, int length) noexcept
{
    controlCellBandSetIn<Lanes4, 2> (set, length);
}
} // namespace
} // namespace qiv

#pragma GCC pop_options

namespace qiv
{
void controlCellBandSetFour (CellBandSet& set, int length) noexcept
{
    controlFours (set, length);
}
} // namespace qiv
#else
namespace qiv
{
void controlCellBandSetFour (CellBandSet&, int) noexcept {}
} // namespace qiv
#endif
