#pragma once

#include <cstdint>

namespace qiv
{
/** The convolver's own transforms, 2^2 … 2^12 points, over split data: real parts in one array,
    imaginary parts in another. The caller writes element k at position
    `splitFftInputIndex (k, log2n)` (bit-reversed order: it copies its data in anyway), then
    `splitFftForward` leaves X[k] = Σ_j x[j]·e^(−2πi·jk/n), unscaled, at position k.
    The inverse is the forward with real and imaginary parts exchanged on the way in and out,
    then scaled by 1/n. Twiddles are exact (cosine and sine of each angle); the stages run with
    AVX2 and FMA where the processor has them. No allocation, lock or state between calls. */
constexpr int splitFftMaxLog2 = 12;

namespace detail
{
extern const std::uint16_t* const splitFftReversal;  // bit reversal of 12 bits
}

inline int splitFftInputIndex (int k, int log2n) noexcept
{
    return detail::splitFftReversal[k] >> (splitFftMaxLog2 - log2n);
}

/** Inputs of more than 1024 points are best written in this many phases: first every element
    k ≡ 0 (mod phases), then k ≡ 1, and so on. Each phase's elements land in one contiguous
    part of the arrays, small enough to stay in the first-level cache while it is written. */
constexpr int splitFftInputPhases (int log2n) noexcept { return log2n > 10 ? 1 << (log2n - 10) : 1; }

void splitFftForward (double* re, double* im, int log2n) noexcept;

/** The same transform as processors without AVX2 and FMA run it. */
void splitFftForwardPlain (double* re, double* im, int log2n) noexcept;

/** The same transform with the order the other way round: x[k] at position k in, X[k] out at
    position `splitFftInputIndex (k, log2n)`. Spectra that are only multiplied bin by bin stay in
    that order, and splitFftForward takes them back without any reordering. */
void splitFftForwardReversed (double* re, double* im, int log2n) noexcept;
void splitFftForwardReversedPlain (double* re, double* im, int log2n) noexcept;
} // namespace qiv
