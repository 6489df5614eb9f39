#include "SpectrumMultiply.h"

#include "KernelSlot.h"

namespace qiv
{
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__)
__attribute__ ((target_clones ("arch=haswell", "default")))
#endif
void multiplyAccumulateSpectrum (std::complex<double>* acc, const std::complex<double>* h,
                                 const std::complex<double>* x) noexcept
{
    auto* __restrict a = reinterpret_cast<double*> (acc);
    const auto* __restrict hp = reinterpret_cast<const double*> (h);
    const auto* __restrict xp = reinterpret_cast<const double*> (x);
    for (int b = 0; b < 2 * fir::spectrumBins; b += 2)
    {
        const double hr = hp[b], hi = hp[b + 1], xr = xp[b], xi = xp[b + 1];
        a[b] += hr * xr - hi * xi;
        a[b + 1] += hr * xi + hi * xr;
    }
}
} // namespace qiv
