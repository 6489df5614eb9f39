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

#if QIV_FUSED_PATHS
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
} // namespace qiv
