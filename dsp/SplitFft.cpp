#include "SplitFft.h"

#include "ProcessorFeatures.h"

#include <cmath>

#if QIV_FUSED_PATHS
#include <immintrin.h>
#endif

namespace qiv
{
namespace
{
constexpr int maxPoints = 1 << splitFftMaxLog2;

// The twiddles of the stage that joins halves of h points sit at h … 2h − 1:
// e^(−πi·m/h) for m = 0 … h − 1, each from its own angle.
struct Tables
{
    alignas (32) double twiddleRe[maxPoints];
    alignas (32) double twiddleIm[maxPoints];
    std::uint16_t reversal[maxPoints];

    Tables() noexcept
    {
        constexpr double twoPi = 6.283185307179586;
        twiddleRe[0] = 1.0;
        twiddleIm[0] = 0.0;
        for (int h = 1; h < maxPoints; h *= 2)
            for (int m = 0; m < h; ++m)
            {
                const double angle = -twoPi * (double) m / (double) (2 * h);
                twiddleRe[h + m] = std::cos (angle);
                twiddleIm[h + m] = std::sin (angle);
            }
        for (int k = 0; k < maxPoints; ++k)
        {
            int r = 0;
            for (int b = 0; b < splitFftMaxLog2; ++b)
                r |= ((k >> b) & 1) << (splitFftMaxLog2 - 1 - b);
            reversal[k] = (std::uint16_t) r;
        }
    }
};

const Tables tables;  // built at load: no work and no allocation on the audio thread

// Stages joining 1 and 2 points: twiddles 1 and −i, no multiplications.
inline QIV_ALWAYS_INLINE void firstTwoStages (double* __restrict re, double* __restrict im, int n) noexcept
{
    for (int k = 0; k < n; k += 4)
    {
        const double r0 = re[k] + re[k + 1], i0 = im[k] + im[k + 1];
        const double r1 = re[k] - re[k + 1], i1 = im[k] - im[k + 1];
        const double r2 = re[k + 2] + re[k + 3], i2 = im[k + 2] + im[k + 3];
        const double r3 = re[k + 2] - re[k + 3], i3 = im[k + 2] - im[k + 3];
        re[k] = r0 + r2;
        im[k] = i0 + i2;
        re[k + 2] = r0 - r2;
        im[k + 2] = i0 - i2;
        re[k + 1] = r1 + i3;  // (r3, i3)·(−i) = (i3, −r3)
        im[k + 1] = i1 - r3;
        re[k + 3] = r1 - i3;
        im[k + 3] = i1 + r3;
    }
}

inline QIV_ALWAYS_INLINE void butterfly (double& ar, double& ai, double& br, double& bi, double wr, double wi) noexcept
{
    const double tr = br * wr - bi * wi;
    const double ti = bi * wr + br * wi;
    br = ar - tr;
    bi = ai - ti;
    ar += tr;
    ai += ti;
}

// One stage joining halves of h points (h ≥ 4).
inline QIV_ALWAYS_INLINE void radix2Stage (double* re, double* im, int n, int h) noexcept
{
    const double* __restrict wr = tables.twiddleRe + h;
    const double* __restrict wi = tables.twiddleIm + h;
    for (int k = 0; k < n; k += 2 * h)
    {
        double* __restrict ar = re + k;
        double* __restrict ai = im + k;
        double* __restrict br = re + k + h;
        double* __restrict bi = im + k + h;
#pragma GCC ivdep  // the parts of a group never overlap
        for (int m = 0; m < h; ++m)
            butterfly (ar[m], ai[m], br[m], bi[m], wr[m], wi[m]);
    }
}

// Radix-4 groups over the data: quarters of 4h points, place m of each quarter taken together;
// Join does the butterflies of one place with the twiddles of stages h and 2h.
template <typename Join>
inline QIV_ALWAYS_INLINE void radix4Groups (double* re, double* im, int n, int h, Join join) noexcept
{
    const double* __restrict w1r = tables.twiddleRe + h;
    const double* __restrict w1i = tables.twiddleIm + h;
    const double* __restrict w2r = tables.twiddleRe + 2 * h;
    const double* __restrict w2i = tables.twiddleIm + 2 * h;
    const double* __restrict w3r = tables.twiddleRe + 3 * h;
    const double* __restrict w3i = tables.twiddleIm + 3 * h;
    for (int k = 0; k < n; k += 4 * h)
    {
        double* __restrict ar = re + k;
        double* __restrict ai = im + k;
        double* __restrict br = re + k + h;
        double* __restrict bi = im + k + h;
        double* __restrict cr = re + k + 2 * h;
        double* __restrict ci = im + k + 2 * h;
        double* __restrict dr = re + k + 3 * h;
        double* __restrict di = im + k + 3 * h;
#pragma GCC ivdep  // the parts of a group never overlap
        for (int m = 0; m < h; ++m)
        {
            double a[2] = { ar[m], ai[m] }, b[2] = { br[m], bi[m] }, c[2] = { cr[m], ci[m] }, d[2] = { dr[m], di[m] };
            join (a, b, c, d, w1r[m], w1i[m], w2r[m], w2i[m], w3r[m], w3i[m]);
            ar[m] = a[0];
            ai[m] = a[1];
            br[m] = b[0];
            bi[m] = b[1];
            cr[m] = c[0];
            ci[m] = c[1];
            dr[m] = d[0];
            di[m] = d[1];
        }
    }
}

// The stages joining halves of h and of 2h points in one pass over the data: the same
// butterflies as two radix-2 stages, with half the loads and stores.
inline QIV_ALWAYS_INLINE void radix4Pass (double* re, double* im, int n, int h) noexcept
{
    radix4Groups (re, im, n, h,
                  [] (double* a, double* b, double* c, double* d, double w1r, double w1i, double w2r, double w2i, double w3r,
                      double w3i) QIV_ALWAYS_INLINE
                  {
                      butterfly (a[0], a[1], b[0], b[1], w1r, w1i);
                      butterfly (c[0], c[1], d[0], d[1], w1r, w1i);
                      butterfly (a[0], a[1], c[0], c[1], w2r, w2i);
                      butterfly (b[0], b[1], d[0], d[1], w3r, w3i);
                  });
}

// The same stages transposed, for the transform whose output lands in bit-reversed order:
// the butterflies and passes run in the opposite order, each as its transpose
// (a, b) → (a + b, (a − b)·w). The discrete Fourier matrix is symmetric, so the transposed
// transform is the same transform with the permutation moved from its input to its output.
inline QIV_ALWAYS_INLINE void butterflyTransposed (double& ar, double& ai, double& br, double& bi, double wr, double wi) noexcept
{
    const double dr = ar - br, di = ai - bi;
    ar += br;
    ai += bi;
    br = dr * wr - di * wi;
    bi = di * wr + dr * wi;
}

inline QIV_ALWAYS_INLINE void firstTwoStagesTransposed (double* __restrict re, double* __restrict im, int n) noexcept
{
    for (int k = 0; k < n; k += 4)
    {
        // (1, 3) with twiddle −i and (0, 2) with 1, then (0, 1) and (2, 3) with 1.
        const double s0 = re[k] + re[k + 2], t0 = im[k] + im[k + 2];
        const double s2 = re[k] - re[k + 2], t2 = im[k] - im[k + 2];
        const double s1 = re[k + 1] + re[k + 3], t1 = im[k + 1] + im[k + 3];
        const double s3 = im[k + 1] - im[k + 3], t3 = re[k + 3] - re[k + 1];  // (x1 − x3)·(−i)
        re[k] = s0 + s1;
        im[k] = t0 + t1;
        re[k + 1] = s0 - s1;
        im[k + 1] = t0 - t1;
        re[k + 2] = s2 + s3;
        im[k + 2] = t2 + t3;
        re[k + 3] = s2 - s3;
        im[k + 3] = t2 - t3;
    }
}

inline QIV_ALWAYS_INLINE void radix2StageTransposed (double* re, double* im, int n, int h) noexcept
{
    const double* __restrict wr = tables.twiddleRe + h;
    const double* __restrict wi = tables.twiddleIm + h;
    for (int k = 0; k < n; k += 2 * h)
    {
        double* __restrict ar = re + k;
        double* __restrict ai = im + k;
        double* __restrict br = re + k + h;
        double* __restrict bi = im + k + h;
#pragma GCC ivdep
        for (int m = 0; m < h; ++m)
            butterflyTransposed (ar[m], ai[m], br[m], bi[m], wr[m], wi[m]);
    }
}

inline QIV_ALWAYS_INLINE void radix4PassTransposed (double* re, double* im, int n, int h) noexcept
{
    radix4Groups (re, im, n, h,
                  [] (double* a, double* b, double* c, double* d, double w1r, double w1i, double w2r, double w2i, double w3r,
                      double w3i) QIV_ALWAYS_INLINE
                  {
                      butterflyTransposed (b[0], b[1], d[0], d[1], w3r, w3i);
                      butterflyTransposed (a[0], a[1], c[0], c[1], w2r, w2i);
                      butterflyTransposed (c[0], c[1], d[0], d[1], w1r, w1i);
                      butterflyTransposed (a[0], a[1], b[0], b[1], w1r, w1i);
                  });
}

inline QIV_ALWAYS_INLINE void lastStagesPlain (double* re, double* im, int n, bool third) noexcept
{
    if (third)
        radix2StageTransposed (re, im, n, 4);
    firstTwoStagesTransposed (re, im, n);
}

// The first two stages of n ≥ 16 points, and the third as well when `third` is set.
inline QIV_ALWAYS_INLINE void firstStagesPlain (double* re, double* im, int n, bool third) noexcept
{
    firstTwoStages (re, im, n);
    if (third)
        radix2Stage (re, im, n, 4);
}

// FirstStages: firstStagesPlain or a faster equal.
template <typename FirstStages>
inline QIV_ALWAYS_INLINE void wholeTransform (double* re, double* im, int log2n, FirstStages firstStages) noexcept
{
    const int n = 1 << log2n;
    if (n == 2)
    {
        butterfly (re[0], im[0], re[1], im[1], 1.0, 0.0);
        return;
    }
    if (n < 2)
        return;
    // An odd count of stages after the first two: the third is radix-2, then radix-4 passes.
    const bool third = (log2n & 1) != 0;
    if (n >= 16)
        firstStages (re, im, n, third);
    else
        firstStagesPlain (re, im, n, third);
    for (int h = third ? 8 : 4; h < n; h *= 4)
        radix4Pass (re, im, n, h);
}

// Stages up to 1024 points (16 kB) run block by block, while the block stays in the first-level
// cache; only the last ones pass over the whole array. The butterflies are the same.
constexpr int cacheBlockLog2 = 10;

template <typename FirstStages>
inline QIV_ALWAYS_INLINE void transform (double* re, double* im, int log2n, FirstStages firstStages) noexcept
{
    if (log2n <= cacheBlockLog2 || (log2n - cacheBlockLog2) % 2 != 0)
    {
        wholeTransform (re, im, log2n, firstStages);
        return;
    }
    const int n = 1 << log2n;
    constexpr int block = 1 << cacheBlockLog2;
    for (int k = 0; k < n; k += block)
        wholeTransform (re + k, im + k, cacheBlockLog2, firstStages);
    for (int h = block; h < n; h *= 4)
        radix4Pass (re, im, n, h);
}

// LastStages: lastStagesPlain or a faster equal.
template <typename LastStages>
inline QIV_ALWAYS_INLINE void wholeTransformTransposed (double* re, double* im, int log2n, LastStages lastStages) noexcept
{
    const int n = 1 << log2n;
    if (n == 2)
    {
        butterflyTransposed (re[0], im[0], re[1], im[1], 1.0, 0.0);
        return;
    }
    if (n < 2)
        return;
    const bool third = (log2n & 1) != 0;
    const int smallest = third ? 8 : 4;
    if (smallest < n)
    {
        int h = smallest;
        while (h * 4 < n)
            h *= 4;
        for (; h >= smallest; h /= 4)
            radix4PassTransposed (re, im, n, h);
    }
    if (n >= 16)
        lastStages (re, im, n, third);
    else
        lastStagesPlain (re, im, n, third);
}

template <typename LastStages>
inline QIV_ALWAYS_INLINE void transformTransposed (double* re, double* im, int log2n, LastStages lastStages) noexcept
{
    if (log2n <= cacheBlockLog2 || (log2n - cacheBlockLog2) % 2 != 0)
    {
        wholeTransformTransposed (re, im, log2n, lastStages);
        return;
    }
    const int n = 1 << log2n;
    constexpr int block = 1 << cacheBlockLog2;
    int h = block;
    while (h * 4 < n)
        h *= 4;
    for (; h >= block; h /= 4)
        radix4PassTransposed (re, im, n, h);
    for (int k = 0; k < n; k += block)
        wholeTransformTransposed (re + k, im + k, cacheBlockLog2, lastStages);
}

#if QIV_FUSED_PATHS
QIV_TARGET_AVX2_FMA inline QIV_ALWAYS_INLINE void transpose (__m256d& a, __m256d& b, __m256d& c, __m256d& d) noexcept
{
    const __m256d ab0 = _mm256_unpacklo_pd (a, b), ab1 = _mm256_unpackhi_pd (a, b);
    const __m256d cd0 = _mm256_unpacklo_pd (c, d), cd1 = _mm256_unpackhi_pd (c, d);
    a = _mm256_permute2f128_pd (ab0, cd0, 0x20);
    b = _mm256_permute2f128_pd (ab1, cd1, 0x20);
    c = _mm256_permute2f128_pd (ab0, cd0, 0x31);
    d = _mm256_permute2f128_pd (ab1, cd1, 0x31);
}

// Sixteen values at a time, four registers of real parts and four of imaginary parts, for
// the first or last stages of four groups at once.
template <typename Body>
QIV_TARGET_AVX2_FMA inline QIV_ALWAYS_INLINE void sixteenAtATime (double* re, double* im, int n, Body body) noexcept
{
    for (int k = 0; k < n; k += 16)
    {
        __m256d x[4], y[4];
        for (int j = 0; j < 4; ++j)
        {
            x[j] = _mm256_loadu_pd (re + k + 4 * j);
            y[j] = _mm256_loadu_pd (im + k + 4 * j);
        }
        body (x, y);
        for (int j = 0; j < 4; ++j)
        {
            _mm256_storeu_pd (re + k + 4 * j, x[j]);
            _mm256_storeu_pd (im + k + 4 * j, y[j]);
        }
    }
}

// firstStagesPlain four groups at a time: each group's four values transposed into four
// registers, the same sums, and back, where the third stage joins whole registers.
QIV_TARGET_AVX2_FMA inline QIV_ALWAYS_INLINE void firstStagesFused (double* re, double* im, int n, bool third) noexcept
{
    const __m256d wr = _mm256_load_pd (tables.twiddleRe + 4), wi = _mm256_load_pd (tables.twiddleIm + 4);
    const auto join = [wr, wi] (__m256d& ar, __m256d& ai, __m256d& br, __m256d& bi) QIV_TARGET_AVX2_FMA
    {
        const __m256d tr = _mm256_fmsub_pd (br, wr, _mm256_mul_pd (bi, wi));
        const __m256d ti = _mm256_fmadd_pd (bi, wr, _mm256_mul_pd (br, wi));
        br = _mm256_sub_pd (ar, tr);
        bi = _mm256_sub_pd (ai, ti);
        ar = _mm256_add_pd (ar, tr);
        ai = _mm256_add_pd (ai, ti);
    };
    sixteenAtATime (re, im, n, [&] (__m256d* x, __m256d* y) QIV_TARGET_AVX2_FMA
    {
        transpose (x[0], x[1], x[2], x[3]);
        transpose (y[0], y[1], y[2], y[3]);
        const __m256d r0 = _mm256_add_pd (x[0], x[1]), i0 = _mm256_add_pd (y[0], y[1]);
        const __m256d r1 = _mm256_sub_pd (x[0], x[1]), i1 = _mm256_sub_pd (y[0], y[1]);
        const __m256d r2 = _mm256_add_pd (x[2], x[3]), i2 = _mm256_add_pd (y[2], y[3]);
        const __m256d r3 = _mm256_sub_pd (x[2], x[3]), i3 = _mm256_sub_pd (y[2], y[3]);
        x[0] = _mm256_add_pd (r0, r2);
        y[0] = _mm256_add_pd (i0, i2);
        x[2] = _mm256_sub_pd (r0, r2);
        y[2] = _mm256_sub_pd (i0, i2);
        x[1] = _mm256_add_pd (r1, i3);
        y[1] = _mm256_sub_pd (i1, r3);
        x[3] = _mm256_sub_pd (r1, i3);
        y[3] = _mm256_add_pd (i1, r3);
        transpose (x[0], x[1], x[2], x[3]);
        transpose (y[0], y[1], y[2], y[3]);
        if (third)
        {
            join (x[0], y[0], x[1], y[1]);
            join (x[2], y[2], x[3], y[3]);
        }
    });
}

// lastStagesPlain four groups at a time, the mirror image of firstStagesFused.
QIV_TARGET_AVX2_FMA inline QIV_ALWAYS_INLINE void lastStagesFused (double* re, double* im, int n, bool third) noexcept
{
    const __m256d wr = _mm256_load_pd (tables.twiddleRe + 4), wi = _mm256_load_pd (tables.twiddleIm + 4);
    const auto split = [wr, wi] (__m256d& ar, __m256d& ai, __m256d& br, __m256d& bi) QIV_TARGET_AVX2_FMA
    {
        const __m256d dr = _mm256_sub_pd (ar, br), di = _mm256_sub_pd (ai, bi);
        ar = _mm256_add_pd (ar, br);
        ai = _mm256_add_pd (ai, bi);
        br = _mm256_fmsub_pd (dr, wr, _mm256_mul_pd (di, wi));
        bi = _mm256_fmadd_pd (di, wr, _mm256_mul_pd (dr, wi));
    };
    sixteenAtATime (re, im, n, [&] (__m256d* x, __m256d* y) QIV_TARGET_AVX2_FMA
    {
        if (third)
        {
            split (x[0], y[0], x[1], y[1]);
            split (x[2], y[2], x[3], y[3]);
        }
        transpose (x[0], x[1], x[2], x[3]);
        transpose (y[0], y[1], y[2], y[3]);
        const __m256d s0 = _mm256_add_pd (x[0], x[2]), t0 = _mm256_add_pd (y[0], y[2]);
        const __m256d s2 = _mm256_sub_pd (x[0], x[2]), t2 = _mm256_sub_pd (y[0], y[2]);
        const __m256d s1 = _mm256_add_pd (x[1], x[3]), t1 = _mm256_add_pd (y[1], y[3]);
        const __m256d s3 = _mm256_sub_pd (y[1], y[3]), t3 = _mm256_sub_pd (x[3], x[1]);
        x[0] = _mm256_add_pd (s0, s1);
        y[0] = _mm256_add_pd (t0, t1);
        x[1] = _mm256_sub_pd (s0, s1);
        y[1] = _mm256_sub_pd (t0, t1);
        x[2] = _mm256_add_pd (s2, s3);
        y[2] = _mm256_add_pd (t2, t3);
        x[3] = _mm256_sub_pd (s2, s3);
        y[3] = _mm256_sub_pd (t2, t3);
        transpose (x[0], x[1], x[2], x[3]);
        transpose (y[0], y[1], y[2], y[3]);
    });
}

QIV_TARGET_AVX2_FMA void transformTransposedFused (double* re, double* im, int log2n) noexcept
{
    transformTransposed (re, im, log2n,
                         [] (double* r, double* i, int n, bool third) QIV_TARGET_AVX2_FMA { lastStagesFused (r, i, n, third); });
}

QIV_TARGET_AVX2_FMA void transformFused (double* re, double* im, int log2n) noexcept
{
    transform (re, im, log2n, [] (double* r, double* i, int n, bool third) QIV_TARGET_AVX2_FMA { firstStagesFused (r, i, n, third); });
}

const bool fused = processorFusesAvx2();
#endif
} // namespace

const std::uint16_t* const detail::splitFftReversal = tables.reversal;

void splitFftForward (double* re, double* im, int log2n) noexcept
{
#if QIV_FUSED_PATHS
    if (fused)
    {
        transformFused (re, im, log2n);
        return;
    }
#endif
    splitFftForwardPlain (re, im, log2n);
}

void splitFftForwardReversed (double* re, double* im, int log2n) noexcept
{
#if QIV_FUSED_PATHS
    if (fused)
    {
        transformTransposedFused (re, im, log2n);
        return;
    }
#endif
    splitFftForwardReversedPlain (re, im, log2n);
}

void splitFftForwardReversedPlain (double* re, double* im, int log2n) noexcept
{
    transformTransposed (re, im, log2n, [] (double* r, double* i, int n, bool third) { lastStagesPlain (r, i, n, third); });
}

void splitFftForwardPlain (double* re, double* im, int log2n) noexcept
{
    transform (re, im, log2n, [] (double* r, double* i, int n, bool third) { firstStagesPlain (r, i, n, third); });
}
} // namespace qiv
