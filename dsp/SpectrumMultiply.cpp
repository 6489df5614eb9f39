#include "SpectrumMultiply.h"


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

inline QIV_ALWAYS_INLINE void accumulate (double* acc, const double* h, const double* x, int im) noexcept
{
    double* __restrict ar = acc;
    double* __restrict ai = acc + im;
    const double* __restrict hr = h;
    const double* __restrict hi = h + im;
    const double* __restrict xr = x;
    const double* __restrict xi = x + im;
    for (int b = 0; b < im; ++b)
    {
        ar[b] += hr[b] * xr[b] - hi[b] * xi[b];
        ai[b] += hr[b] * xi[b] + hi[b] * xr[b];
    }
}

#if QIV_FUSED_SPECTRUM
// The same loop compiled for AVX2 and FMA; chosen once, at start, when the processor has both.
__attribute__ ((target ("avx2,fma"))) void accumulateFused (double* acc, const double* h, const double* x, int stride) noexcept
{
    accumulate (acc, h, x, stride);
}

bool processorFusesAvx2() noexcept
{
    __builtin_cpu_init();  // may run before the library's own start-up code does it
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

const bool fused = processorFusesAvx2();
#endif
} // namespace

void multiplyAccumulateSpectrum (double* acc, const double* h, const double* x, int stride) noexcept
{
#if QIV_FUSED_SPECTRUM
    if (fused)
    {
        accumulateFused (acc, h, x, stride);
        return;
    }
#endif
    accumulate (acc, h, x, stride);
}
} // namespace qiv
