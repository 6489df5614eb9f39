#include "RealPairFft.h"

#include "ProcessorFeatures.h"
#include "SplitFft.h"

#if QIV_FUSED_PATHS
#include <immintrin.h>
#endif

namespace qiv
{
// In bit-reversed order, bin 0 sits at place 0 and bin n/2 at place 1, each its own mirror;
// every other bin k sits in the stretch of places 2^m … 2^(m+1) − 1 (m from its lowest set bit)
// with its mirror n − k, and the stretch holds the pairs nested: place 2^m + q with
// 2^(m+1) − 1 − q. A half spectrum keeps places 0, 1 and the first half of each stretch, packed:
// the first half of stretch m at 2^(m−1) + 1 onwards.
namespace
{
// One pair of places: a holds bin k, b its mirror n − k (conjugated), j the packed place.
inline QIV_ALWAYS_INLINE void splitPlace (const double* re, const double* im, int a, int b, int j, int stride, double* mid,
                                          double* side) noexcept
{
    mid[j] = (re[a] + re[b]) * 0.5;
    mid[stride + j] = (im[a] - im[b]) * 0.5;
    side[j] = (im[a] + im[b]) * 0.5;
    side[stride + j] = (re[b] - re[a]) * 0.5;
}

inline QIV_ALWAYS_INLINE void mergePlace (const double* mid, const double* side, int a, int b, int j, int stride, double* re,
                                          double* im) noexcept
{
    re[a] = mid[stride + j] + side[j];
    im[a] = mid[j] - side[stride + j];
    re[b] = side[j] - mid[stride + j];
    im[b] = mid[j] + side[stride + j];
}

// Every pair of places in stretches m = from … log2n − 1: place(a, b, j) with a the first-half
// place, b its mirror and j the packed place.
template <typename Place>
inline void forEachPair (int log2n, int from, Place place) noexcept
{
    for (int m = from; m < log2n; ++m)
    {
        const int half = 1 << (m - 1), base = 1 << m, top = 2 * base - 1;
        for (int q = 0; q < half; ++q)
            place (base + q, top - q, half + 1 + q);
    }
}

inline void splitStretches (const double* re, const double* im, int log2n, int from, int stride, double* mid,
                            double* side) noexcept
{
    forEachPair (log2n, from, [=] (int a, int b, int j) { splitPlace (re, im, a, b, j, stride, mid, side); });
}

inline void mergeStretches (const double* mid, const double* side, int log2n, int from, int stride, double* re,
                            double* im) noexcept
{
    forEachPair (log2n, from, [=] (int a, int b, int j) { mergePlace (mid, side, a, b, j, stride, re, im); });
}

#if QIV_FUSED_PATHS
// Stretches of eight places and more, four pairs to a register: the mirrored places are read
// and written backwards, one register reversed. The sums are those of the place-by-place form.
constexpr int firstWideStretch = 3;

QIV_TARGET_AVX2_FMA inline __m256d reversed (__m256d v) noexcept { return _mm256_permute4x64_pd (v, 0x1b); }

QIV_TARGET_AVX2_FMA void splitWide (const double* re, const double* im, int log2n, int stride, double* mid, double* side) noexcept
{
    const __m256d h = _mm256_set1_pd (0.5);
    for (int m = firstWideStretch; m < log2n; ++m)
    {
        const int half = 1 << (m - 1), base = 1 << m, top = 2 * base - 1;
        for (int q = 0; q < half; q += 4)
        {
            const int a = base + q, b = top - q - 3, j = half + 1 + q;
            const __m256d ar = _mm256_loadu_pd (re + a), ai = _mm256_loadu_pd (im + a);
            const __m256d br = reversed (_mm256_loadu_pd (re + b)), bi = reversed (_mm256_loadu_pd (im + b));
            _mm256_storeu_pd (mid + j, _mm256_mul_pd (_mm256_add_pd (ar, br), h));
            _mm256_storeu_pd (mid + stride + j, _mm256_mul_pd (_mm256_sub_pd (ai, bi), h));
            _mm256_storeu_pd (side + j, _mm256_mul_pd (_mm256_add_pd (ai, bi), h));
            _mm256_storeu_pd (side + stride + j, _mm256_mul_pd (_mm256_sub_pd (br, ar), h));
        }
    }
}

QIV_TARGET_AVX2_FMA void mergeWide (const double* mid, const double* side, int log2n, int stride, double* re, double* im) noexcept
{
    for (int m = firstWideStretch; m < log2n; ++m)
    {
        const int half = 1 << (m - 1), base = 1 << m, top = 2 * base - 1;
        for (int q = 0; q < half; q += 4)
        {
            const int a = base + q, b = top - q - 3, j = half + 1 + q;
            const __m256d mr = _mm256_loadu_pd (mid + j), mi = _mm256_loadu_pd (mid + stride + j);
            const __m256d sr = _mm256_loadu_pd (side + j), si = _mm256_loadu_pd (side + stride + j);
            _mm256_storeu_pd (re + a, _mm256_add_pd (mi, sr));
            _mm256_storeu_pd (im + a, _mm256_sub_pd (mr, si));
            _mm256_storeu_pd (re + b, reversed (_mm256_sub_pd (sr, mi)));
            _mm256_storeu_pd (im + b, reversed (_mm256_add_pd (mr, si)));
        }
    }
}

const bool fused = processorFusesAvx2();
#endif
} // namespace

// In bit-reversed order, bin 0 sits at place 0 and bin n/2 at place 1, each its own mirror;
// every other bin k sits in the stretch of places 2^m … 2^(m+1) − 1 (m from its lowest set bit)
// with its mirror n − k, and the stretch holds the pairs nested: place 2^m + q with
// 2^(m+1) − 1 − q. A half spectrum keeps places 0, 1 and the first half of each stretch, packed:
// the first half of stretch m at 2^(m−1) + 1 onwards.
void splitRealPair (const double* re, const double* im, int log2n, int stride, double* mid, double* side) noexcept
{
    const int ends = log2n > 0 ? 2 : 1;
    for (int p = 0; p < ends; ++p)  // both real
    {
        mid[p] = re[p];
        mid[stride + p] = 0.0;
        side[p] = im[p];
        side[stride + p] = 0.0;
    }
#if QIV_FUSED_PATHS
    if (fused && log2n > firstWideStretch)
    {
        splitStretches (re, im, firstWideStretch, 1, stride, mid, side);
        splitWide (re, im, log2n, stride, mid, side);
        return;
    }
#endif
    splitStretches (re, im, log2n, 1, stride, mid, side);
}

// The inverse runs forward on the exchanged parts: z = mid + i·side has Re z = mid − Im side and
// Im z = Im mid + side, and the mirrored bins are the conjugates; the output's parts are
// exchanged again, so the real part holds side and the imaginary part mid.
void inverseRealPair (const double* mid, const double* side, int log2n, int stride, double* re, double* im) noexcept
{
    const int ends = log2n > 0 ? 2 : 1;
    for (int p = 0; p < ends; ++p)
    {
        re[p] = mid[stride + p] + side[p];
        im[p] = mid[p] - side[stride + p];
    }
#if QIV_FUSED_PATHS
    if (fused && log2n > firstWideStretch)
    {
        mergeStretches (mid, side, firstWideStretch, 1, stride, re, im);
        mergeWide (mid, side, log2n, stride, re, im);
    }
    else
#endif
        mergeStretches (mid, side, log2n, 1, stride, re, im);
    splitFftForward (re, im, log2n);  // exchanged back: n·side in re, n·mid in im
}

int realPairBin (int j, int log2n) noexcept
{
    if (j == 0)
        return 0;
    if (j == 1)
        return (1 << log2n) / 2;
    int half = 1;  // 2^(m−1) of the stretch m that holds place j: the largest power of two ≤ j − 1
    while (2 * half <= j - 1)
        half *= 2;
    return splitFftInputIndex (j - 1 + half, log2n);
}
} // namespace qiv
