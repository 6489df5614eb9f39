#include "RealPairFft.h"

#include "SplitFft.h"

namespace qiv
{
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
    for (int m = 1; m < log2n; ++m)
    {
        const int half = 1 << (m - 1), base = 1 << m, top = 2 * base - 1, out = half + 1;
        for (int q = 0; q < half; ++q)
        {
            const int a = base + q, b = top - q, j = out + q;  // b holds the mirrored bin, conjugated
            mid[j] = (re[a] + re[b]) * 0.5;
            mid[stride + j] = (im[a] - im[b]) * 0.5;
            side[j] = (im[a] + im[b]) * 0.5;
            side[stride + j] = (re[b] - re[a]) * 0.5;
        }
    }
}

// The inverse runs forward on the exchanged parts: z = mid + i·side has Re z = mid − Im side and
// Im z = Im mid + side, and the mirrored bins are the conjugates.
void inverseRealPair (const double* mid, const double* side, int log2n, int stride, double* re, double* im,
                      int first) noexcept
{
    const int n = 1 << log2n;
    const int ends = log2n > 0 ? 2 : 1;
    for (int p = 0; p < ends; ++p)
    {
        re[p] = mid[stride + p] + side[p];
        im[p] = mid[p] - side[stride + p];
    }
    for (int m = 1; m < log2n; ++m)
    {
        const int half = 1 << (m - 1), base = 1 << m, top = 2 * base - 1, in = half + 1;
        for (int q = 0; q < half; ++q)
        {
            const int a = base + q, b = top - q, j = in + q;
            re[a] = mid[stride + j] + side[j];
            im[a] = mid[j] - side[stride + j];
            re[b] = side[j] - mid[stride + j];
            im[b] = mid[j] + side[stride + j];
        }
    }
    splitFftForward (re, im, log2n);
    const double scale = 1.0 / (double) n;  // exact: n is a power of two
    for (int k = first; k < n; ++k)
    {
        const double m = im[k] * scale;
        im[k] = re[k] * scale;
        re[k] = m;
    }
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
