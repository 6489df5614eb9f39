#pragma once

#include <complex>
#include <cstdint>

namespace qiv
{
/** Forward radix-2 transform in place: X[k] = sum_j x[j]·e^(-2πi·jk/n), unscaled.
    n must be a power of two (up to 2^19 from exact twiddle tables, larger by recurrence).
    No allocation, no lock, no state between calls: safe on the audio thread and on
    several threads at once for different arrays. */
void fftInPlace (std::complex<double>* data, std::int32_t n) noexcept;

/** Inverse of fftInPlace, scaled by 1/n, so forward then inverse returns the input. */
void inverseFft (std::complex<double>* data, std::int32_t n) noexcept;
} // namespace qiv
