// The control of a CellBandSet eight cells to an AVX-512 register. The rules of LanesAvx512.cpp
// hold: every header with non-template code comes first, no fused multiply-add, and this code
// runs only where processorRunsAvx512vl() says so.

#include "CellBandSet.h"
#include "Dynamics.h"
#include "Lanes.h"
#include "Log2.h"
#include "SpectralCells.h"

#if QIV_SSE2_LANES && defined(__GNUC__)
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512dq,avx512vl")

// GCC 12 takes the undefined upper halves inside some AVX-512 intrinsics for uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include "CellBandKernel.h"

#include "Lanes4.h"
#include "Lanes8.h"

namespace qiv
{
namespace
{
void controlEights (CellBandSet& set, int length) noexcept
{
    controlCellBandSetIn<Lanes8, 4> (set, length);
}
} // namespace
} // namespace qiv

#pragma GCC diagnostic pop
#pragma GCC pop_options

namespace qiv
{
void controlCellBandSetEight (CellBandSet& set, int length) noexcept
{
    controlEights (set, length);
}
} // namespace qiv
#else
namespace qiv
{
void controlCellBandSetEight (CellBandSet&, int) noexcept {}
} // namespace qiv
#endif
