#pragma once

#include "KernelSlot.h"


namespace qiv
{
/** acc += h·x, bin by bin, over split spectra (`stride` real parts, then as many imaginary
    parts; stride a multiple of four): the convolver's one inner loop. Runs with AVX2 and FMA where the processor
    has them (fused products: results differ from the plain form in the last bits). */
void multiplyAccumulateSpectrum (double* acc, const double* h, const double* x, int stride = fir::splitStride) noexcept;

/** acc += h0·x0, then acc += h1·x1, in one pass over acc: the same sums as two calls in that
    order, with half the traffic of the accumulator (long tail spectra do not stay in cache). */
void multiplyAccumulateSpectra (double* acc, const double* h0, const double* x0, const double* h1, const double* x1,
                                int stride) noexcept;
} // namespace qiv
