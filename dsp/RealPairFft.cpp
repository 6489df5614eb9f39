#include "RealPairFft.h"

#include "SplitFft.h"

#include <utility>

namespace qiv
{
void splitRealPair (const double* re, const double* im, int n, int stride, double* mid, double* side) noexcept
{
    for (int b = 0; b <= n / 2; ++b)
    {
        const int k = (n - b) & (n - 1);  // the mirrored bin, conjugated
        mid[b] = (re[b] + re[k]) * 0.5;
        mid[stride + b] = (im[b] - im[k]) * 0.5;
        side[b] = (im[b] + im[k]) * 0.5;
        side[stride + b] = -(re[b] - re[k]) * 0.5;
    }
}

// The inverse runs forward on the exchanged parts: z = mid + i·side has Re z = mid − Im side and
// Im z = Im mid + side, and the bins above n/2 are the mirrored bins conjugated.
void inverseRealPair (const double* mid, const double* side, int log2n, int stride, double* re, double* im,
                      int first) noexcept
{
    const int n = 1 << log2n;
    const int phases = splitFftInputPhases (log2n);
    for (int phase = 0; phase < phases; ++phase)
        for (int b = phase; b < n; b += phases)
        {
            const int i = splitFftInputIndex (b, log2n);
            if (b <= n / 2)
            {
                re[i] = mid[stride + b] + side[b];
                im[i] = mid[b] - side[stride + b];
            }
            else
            {
                const int k = n - b;
                re[i] = side[k] - mid[stride + k];
                im[i] = mid[k] + side[stride + k];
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
} // namespace qiv
