#pragma once

namespace qiv
{
/** Two real signals through one complex transform (mid + i·side), their spectra kept split as
    the convolver keeps them: bins 0 … n/2, `stride` real parts then as many imaginary parts. */

/** After splitFftForward of mid + i·side (n points, natural order): both spectra. */
void splitRealPair (const double* re, const double* im, int n, int stride, double* mid, double* side) noexcept;

/** The two real signals of 2^log2n points from their split spectra: samples `first` … n − 1 of
    mid in re, of side in im, at their own indices (what is below `first` is left undefined). */
void inverseRealPair (const double* mid, const double* side, int log2n, int stride, double* re, double* im,
                      int first = 0) noexcept;
} // namespace qiv
