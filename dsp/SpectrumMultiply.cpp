#include "SpectrumMultiply.h"

#include "KernelSlot.h"

namespace qiv
{
namespace
{
#if defined(__GNUC__) && defined(__x86_64__)
#define QIV_FUSED_SPECTRUM 1
#define QIV_ALWAYS_INLINE __attribute__ ((always_inline))
#else
#define QIV_FUSED_SPECTRUM 0
#define QIV_ALWAYS_INLINE
#endif

inline QIV_ALWAYS_INLINE void accumulate (std::complex<double>* acc, const std::complex<double>* h,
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

#if QIV_FUSED_SPECTRUM
// The same loop compiled for AVX2 and FMA; chosen once, at start, when the processor has both.
__attribute__ ((target ("avx2,fma"))) void accumulateFused (std::complex<double>* acc, const std::complex<double>* h,
                                                            const std::complex<double>* x) noexcept
{
    accumulate (acc, h, x);
}

bool processorFusesAvx2() noexcept
{
    __builtin_cpu_init();  // may run before the library's own start-up code does it
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

const bool fused = processorFusesAvx2();
#endif
} // namespace

void multiplyAccumulateSpectrum (std::complex<double>* acc, const std::complex<double>* h,
                                 const std::complex<double>* x) noexcept
{
#if QIV_FUSED_SPECTRUM
    if (fused)
    {
        accumulateFused (acc, h, x);
        return;
    }
#endif
    accumulate (acc, h, x);
}
} // namespace qiv
