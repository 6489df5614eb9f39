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
    for (int b = 0; b < im; ++b)
    {
        ar[b] += hr[b] * xr[b] - hi[b] * xi[b];
        ai[b] += hr[b] * xi[b] + hi[b] * xr[b];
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
        const double r = ar[b] + (h0r[b] * x0r[b] - h0i[b] * x0i[b]);
        const double i = ai[b] + (h0r[b] * x0i[b] + h0i[b] * x0r[b]);
        ar[b] = r + (h1r[b] * x1r[b] - h1i[b] * x1i[b]);
        ai[b] = i + (h1r[b] * x1i[b] + h1i[b] * x1r[b]);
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
