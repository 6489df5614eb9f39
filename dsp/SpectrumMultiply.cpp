/*
 * Multiplies split complex spectra bin by bin and adds the products into accumulators. It does
 * this either for one kernel and input pair, or for many partitions summed per bin into mid and
 * side accumulators. In the split layout, bin b's real part sits at b and its imaginary part at im
 * + b, so every loop reads two matching halves. Each public entry point checks the `fused` flag,
 * computed once at load, and takes the AVX2/FMA code when the processor has it, else the plain
 * loop; fused results can differ in the last bits. Both bin paths step four bins at a time, so
 * first and last must be multiples of four.
 */
#include "SpectrumMultiply.h"

#include "ProcessorFeatures.h"

#if QIV_FUSED_PATHS
#include <immintrin.h>
#endif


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
        // Complex product (a0 + i·a1)(u0 + i·u1) added to the accumulator: real a0·u0 − a1·u1,
        // imaginary a0·u1 + a1·u0; for example (1 + 2i)(3 + 4i) = −5 + 10i.
        const double r = ar[b] + (a0 * u0 - a1 * u1);
        const double i = ai[b] + (a0 * u1 + a1 * u0);
        ar[b] = r;
        ai[b] = i;
    }
}

// Four bins at a time through every partition, each part of the products in a sum of its own
// (real·real, imaginary·imaginary, real·imaginary, imaginary·real): four independent chains.
inline void accumulateBinsPlain (double* accMid, double* accSide, const PartitionSpectra& parts, int first, int last,
                                 int im) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        double* acc = c == 0 ? accMid : accSide;
        // With `shared` both channels read kernel h[0]; otherwise channel c reads its own h[c].
        const double* const* h = parts.h[parts.shared ? 0 : c];
        const double* const* x = c == 0 ? parts.xMid : parts.xSide;
        for (int b = first; b < last; b += 4)
        {
            // Sums restart for each group of four bins and reach acc only after every partition,
            // so acc is read and written once per bin however large count is.
            double rr[4] {}, ii[4] {}, ri[4] {}, ir[4] {};
            for (int p = 0; p < parts.count; ++p)
                for (int j = 0; j < 4; ++j)
                {
                    const double hr = h[p][b + j], hi = h[p][im + b + j], xr = x[p][b + j], xi = x[p][im + b + j];
                    rr[j] += hr * xr;
                    ii[j] += hi * xi;
                    ri[j] += hr * xi;
                    ir[j] += hi * xr;
                }
            for (int j = 0; j < 4; ++j)
            {
                // Recombines the four partial sums: real rr − ii, imaginary ri + ir, the same
                // product as accumulate, summed over partitions.
                acc[b + j] += rr[j] - ii[j];
                acc[im + b + j] += ri[j] + ir[j];
            }
        }
    }
}

#if QIV_FUSED_PATHS
QIV_TARGET_AVX2_FMA inline QIV_ALWAYS_INLINE void finishBins (double* acc, int b, int im, __m256d rr, __m256d ii, __m256d ri,
                                                              __m256d ir) noexcept
{
    // Adds a group's four real and four imaginary sums into acc at b and im + b; unaligned loads,
    // so acc needs no 32-byte alignment.
    _mm256_storeu_pd (acc + b, _mm256_add_pd (_mm256_loadu_pd (acc + b), _mm256_sub_pd (rr, ii)));
    _mm256_storeu_pd (acc + im + b, _mm256_add_pd (_mm256_loadu_pd (acc + im + b), _mm256_add_pd (ri, ir)));
}

QIV_TARGET_AVX2_FMA void accumulateBinsFused (double* accMid, double* accSide, const PartitionSpectra& parts, int first,
                                              int last, int im) noexcept
{
    if (! parts.shared)
    {
        for (int c = 0; c < 2; ++c)
        {
            double* acc = c == 0 ? accMid : accSide;
            const double* const* h = parts.h[c];
            const double* const* x = c == 0 ? parts.xMid : parts.xSide;
            for (int b = first; b < last; b += 4)
            {
                __m256d rr = _mm256_setzero_pd(), ii = rr, ri = rr, ir = rr;
                for (int p = 0; p < parts.count; ++p)
                {
                    const __m256d hr = _mm256_loadu_pd (h[p] + b), hi = _mm256_loadu_pd (h[p] + im + b);
                    const __m256d xr = _mm256_loadu_pd (x[p] + b), xi = _mm256_loadu_pd (x[p] + im + b);
                    rr = _mm256_fmadd_pd (hr, xr, rr);
                    ii = _mm256_fmadd_pd (hi, xi, ii);
                    ri = _mm256_fmadd_pd (hr, xi, ri);
                    ir = _mm256_fmadd_pd (hi, xr, ir);
                }
                finishBins (acc, b, im, rr, ii, ri, ir);
            }
        }
        return;
    }
    // One kernel for both: each of its values is loaded once for mid and side.
    const double* const* h = parts.h[0];
    // Eight accumulators per group of four bins: each hr and hi load feeds the FMAs of both mid
    // and side.
    for (int b = first; b < last; b += 4)
    {
        __m256d mrr = _mm256_setzero_pd(), mii = mrr, mri = mrr, mir = mrr;
        __m256d srr = mrr, sii = mrr, sri = mrr, sir = mrr;
        for (int p = 0; p < parts.count; ++p)
        {
            const __m256d hr = _mm256_loadu_pd (h[p] + b), hi = _mm256_loadu_pd (h[p] + im + b);
            const __m256d mr = _mm256_loadu_pd (parts.xMid[p] + b), mi = _mm256_loadu_pd (parts.xMid[p] + im + b);
            const __m256d sr = _mm256_loadu_pd (parts.xSide[p] + b), si = _mm256_loadu_pd (parts.xSide[p] + im + b);
            mrr = _mm256_fmadd_pd (hr, mr, mrr);
            mii = _mm256_fmadd_pd (hi, mi, mii);
            mri = _mm256_fmadd_pd (hr, mi, mri);
            mir = _mm256_fmadd_pd (hi, mr, mir);
            srr = _mm256_fmadd_pd (hr, sr, srr);
            sii = _mm256_fmadd_pd (hi, si, sii);
            sri = _mm256_fmadd_pd (hr, si, sri);
            sir = _mm256_fmadd_pd (hi, sr, sir);
        }
        finishBins (accMid, b, im, mrr, mii, mri, mir);
        finishBins (accSide, b, im, srr, sii, sri, sir);
    }
}

// The same loop compiled for AVX2 and FMA; chosen once, at start, when the processor has both.
QIV_TARGET_AVX2_FMA void accumulateFused (double* acc, const double* h, const double* x, int stride) noexcept
{
    accumulate (acc, h, x, stride);
}

// Set during static initialisation, so the processor is queried once and each call only reads a
// bool.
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

void multiplyAccumulateBins (double* accMid, double* accSide, const PartitionSpectra& partitions, int first, int last,
                             int stride) noexcept
{
    // No partitions or an empty bin range leaves both accumulators untouched.
    if (partitions.count <= 0 || first >= last)
        return;
#if QIV_FUSED_PATHS
    if (fused)
    {
        accumulateBinsFused (accMid, accSide, partitions, first, last, stride);
        return;
    }
#endif
    accumulateBinsPlain (accMid, accSide, partitions, first, last, stride);
}
} // namespace qiv
