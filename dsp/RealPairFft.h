#pragma once

namespace qiv
{
/** Two real signals through one complex transform (mid + i·side), their spectra kept split as
    the convolver keeps them: n/2 + 1 values, `stride` real parts then as many imaginary parts.
    The bins are kept in the transforms' bit-reversed order, packed (bin of each place:
    realPairBin): the bins are only ever multiplied place by place, and neither direction then
    reorders anything. The two bins of a mirrored pair k, n − k sit in one stretch of that order,
    the one backwards, so both directions run through straight stretches. */

/** After splitFftForwardReversed of mid + i·side (2^log2n points): both half spectra. */
void splitRealPair (const double* re, const double* im, int log2n, int stride, double* mid, double* side) noexcept;

/** The two real signals of 2^log2n points from their split spectra, each times n (callers
    scale them by the exact 1/n where they read them anyway): n·mid in midOut, n·side in
    sideOut, at their own indices. The two arrays are the transform's working space. */
void inverseRealPair (const double* mid, const double* side, int log2n, int stride, double* sideOut, double* midOut) noexcept;

/** The frequency bin (0 … n − 1) held at place j (0 … n/2) of a half spectrum of 2^log2n points:
    each place holds one bin of a mirrored pair k, n − k (the other is its conjugate). */
int realPairBin (int j, int log2n) noexcept;
} // namespace qiv
