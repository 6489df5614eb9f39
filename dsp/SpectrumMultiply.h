#pragma once

#include "KernelSlot.h"


namespace qiv
{
/** acc += h·x, bin by bin, over split spectra (`stride` real parts, then as many imaginary
    parts; stride a multiple of four): the convolver's one inner loop. Runs with AVX2 and FMA where the processor
    has them (fused products: results differ from the plain form in the last bits). */
void multiplyAccumulateSpectrum (double* acc, const double* h, const double* x, int stride = fir::splitStride) noexcept;
} // namespace qiv
