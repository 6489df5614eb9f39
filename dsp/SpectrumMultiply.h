#pragma once

#include <complex>

namespace qiv
{
/** acc += h·x, bin by bin, over the bins 0 … 256 that the spectrum of a real 512-point block
    needs: the convolver's one inner loop. Runs with AVX2 and FMA where the processor has them
    (fused products: results differ from the plain form in the last bits). */
void multiplyAccumulateSpectrum (std::complex<double>* acc, const std::complex<double>* h,
                                 const std::complex<double>* x) noexcept;
} // namespace qiv
