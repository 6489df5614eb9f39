#pragma once

#include "KernelSlot.h"


namespace qiv
{
/** acc += h·x, bin by bin, over split spectra (`stride` real parts, then as many imaginary
    parts; stride a multiple of four): the convolver's one inner loop. Runs with AVX2 and FMA where the processor
    has them (fused products: results differ from the plain form in the last bits). */
void multiplyAccumulateSpectrum (double* acc, const double* h, const double* x, int stride = fir::splitStride) noexcept;

/** The sums of many partitions over bins first … last − 1 (multiples of four, below `stride`):
    for every bin, accMid += Σ_p h[0][p]·xMid[p] and accSide += Σ_p h[1][p]·xSide[p] over
    p = 0 … count − 1, each bin's sums held in registers across all partitions, so the sums
    cross memory once however many partitions there are. When `shared` is set, the side
    kernel equals the mid one and h[0] serves both: each kernel spectrum is read once. */
struct PartitionSpectra
{
    static constexpr int capacity = 32;
    const double* h[2][capacity];
    const double* xMid[capacity];
    const double* xSide[capacity];
    int count = 0;
    bool shared = false;
};

void multiplyAccumulateBins (double* accMid, double* accSide, const PartitionSpectra& partitions, int first, int last,
                             int stride) noexcept;
} // namespace qiv
