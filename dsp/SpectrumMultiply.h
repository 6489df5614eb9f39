#pragma once


namespace qiv
{
/** acc += h·x, bin by bin, over split spectra (fir::splitStride real parts, then as many
    imaginary parts): the convolver's one inner loop. Runs with AVX2 and FMA where the processor
    has them (fused products: results differ from the plain form in the last bits). */
void multiplyAccumulateSpectrum (double* acc, const double* h, const double* x) noexcept;
} // namespace qiv
