#include "SpectrumMultiply.h"

#include "ProcessorFeatures.h"


namespace qiv
{
namespace
{
inline QIV_ALWAYS_INLINE void accumulate (double* acc, const double* h, const double* x, int im) noexcept
{
    double* __restrict ar = acc;
    double* __restrict ai = acc + im;
    const double* __restrict hr = h;
    const double* __restrict hi = h + im;
    const double* __restrict xr = x;
    const double* __restrict xi = x + im;
#pragma GCC ivdep
    for (int b = 0; b < im; ++b)
    {
        const double a0 = hr[b], a1 = hi[b], u0 = xr[b], u1 = xi[b];
        const double r = ar[b] + (a0 * u0 - a1 * u1);
        const double i = ai[b] + (a0 * u1 + a1 * u0);
        ar[b] = r;
        ai[b] = i;
    }
}

inline QIV_ALWAYS_INLINE void accumulateTwo (double* acc, const double* h0, const double* x0, const double* h1,
                                             const double* x1, int im) noexcept
{
    double* __restrict ar = acc;
    double* __restrict ai = acc + im;
    const double* __restrict h0r = h0;
    const double* __restrict h0i = h0 + im;
    const double* __restrict x0r = x0;
    const double* __restrict x0i = x0 + im;
    const double* __restrict h1r = h1;
    const double* __restrict h1i = h1 + im;
    const double* __restrict x1r = x1;
    const double* __restrict x1i = x1 + im;
#pragma GCC ivdep
    for (int b = 0; b < im; ++b)
    {
        // Everything loaded before anything is stored: each value is read once.
        const double a0 = h0r[b], a1 = h0i[b], u0 = x0r[b], u1 = x0i[b];
        const double c0 = h1r[b], c1 = h1i[b], v0 = x1r[b], v1 = x1i[b];
        const double r = ar[b] + (a0 * u0 - a1 * u1);
        const double i = ai[b] + (a0 * u1 + a1 * u0);
        ar[b] = r + (c0 * v0 - c1 * v1);
        ai[b] = i + (c0 * v1 + c1 * v0);
    }
}

#if QIV_FUSED_PATHS
QIV_TARGET_AVX2_FMA void accumulateTwoFused (double* acc, const double* h0, const double* x0, const double* h1,
                                             const double* x1, int stride) noexcept
{
    accumulateTwo (acc, h0, x0, h1, x1, stride);
}

// The same loop compiled for AVX2 and FMA; chosen once, at start, when the processor has both.
QIV_TARGET_AVX2_FMA void accumulateFused (double* acc, const double* h, const double* x, int stride) noexcept
{
    accumulate (acc, h, x, stride);
}

const bool fused = processorFusesAvx2();
#endif
} // namespace

void multiplyAccumulateSpectrum (double* acc, const double* h, const double* x, int stride) noexcept
{
#if QIV_FUSED_PATHS
    if (fused)
    {
        accumulateFused (acc, h, x, stride);
        return;
    }
#endif
    accumulate (acc, h, x, stride);
}

void multiplyAccumulateSpectra (double* acc, const double* h0, const double* x0, const double* h1, const double* x1,
                                int stride) noexcept
{
#if QIV_FUSED_PATHS
    if (fused)
    {
        accumulateTwoFused (acc, h0, x0, h1, x1, stride);
        return;
    }
#endif
    accumulateTwo (acc, h0, x0, h1, x1, stride);
}
} // namespace qiv
