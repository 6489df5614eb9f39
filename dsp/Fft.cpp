#include "Fft.h"

#include <cmath>
#include <utility>

namespace qiv
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// Twiddles for transforms up to 2^19 points from two exact tables of 512 entries:
// e^(-2πi·e/2^19) with e = hi·512 + lo is coarse[hi]·fine[lo]. Every stage up to 1024
// points needs only coarse entries (exact cos/sin); larger stages take one complex
// product, so no rounding drift builds up along a stage.
constexpr int tableBits = 9;
constexpr int tableSize = 1 << tableBits;
constexpr int maxTableLog2 = 2 * tableBits + 1;  // 2^19 points

struct TwiddleTables
{
    double coarseRe[tableSize], coarseIm[tableSize];
    double fineRe[tableSize], fineIm[tableSize];

    TwiddleTables() noexcept
    {
        for (int i = 0; i < tableSize; ++i)
        {
            const double coarse = -twoPi * (double) i / (double) (2 * tableSize);
            coarseRe[i] = std::cos (coarse);
            coarseIm[i] = std::sin (coarse);
            const double fine = -twoPi * (double) i / (double) (1 << maxTableLog2);
            fineRe[i] = std::cos (fine);
            fineIm[i] = std::sin (fine);
        }
    }
};

const TwiddleTables& twiddles() noexcept
{
    static const TwiddleTables tables;  // no heap; built at the first transform
    return tables;
}

void bitReverse (double* x, std::int32_t n) noexcept
{
    std::int32_t j = 0;
    for (std::int32_t i = 1; i < n; ++i)
    {
        std::int32_t m = n >> 1;
        while ((j & m) != 0)
        {
            j &= ~m;
            m >>= 1;
        }
        j |= m;
        if (i < j)
        {
            std::swap (x[2 * i], x[2 * j]);
            std::swap (x[2 * i + 1], x[2 * j + 1]);
        }
    }
}

inline void butterfly (double* a, double* b, double wr, double wi) noexcept
{
    const double tr = b[0] * wr - b[1] * wi;
    const double ti = b[1] * wr + b[0] * wi;
    b[0] = a[0] - tr;
    b[1] = a[1] - ti;
    a[0] += tr;
    a[1] += ti;
}

// The first two stages have the twiddles 1 and -i: no multiplications.
void firstStages (double* x, std::int32_t n) noexcept
{
    if (n == 2)
    {
        butterfly (x, x + 2, 1.0, 0.0);
        return;
    }
    for (std::int32_t k = 0; k < n; k += 4)
    {
        double* p = x + 2 * k;
        const double r0 = p[0] + p[2], i0 = p[1] + p[3];
        const double r1 = p[0] - p[2], i1 = p[1] - p[3];
        const double r2 = p[4] + p[6], i2 = p[5] + p[7];
        const double r3 = p[4] - p[6], i3 = p[5] - p[7];
        // Second stage: w = 1 for the first pair, w = -i for the second (t = (im, -re)).
        p[0] = r0 + r2;
        p[1] = i0 + i2;
        p[4] = r0 - r2;
        p[5] = i0 - i2;
        p[2] = r1 + i3;
        p[3] = i1 - r3;
        p[6] = r1 - i3;
        p[7] = i1 + r3;
    }
}

void tableStages (double* x, std::int32_t n, int log2n) noexcept
{
    const auto& t = twiddles();
    for (int stage = 3; stage <= log2n; ++stage)
    {
        const std::int32_t len = 1 << stage;
        const std::int32_t half = len >> 1;
        const int stride = 1 << (maxTableLog2 - stage);  // table step per m, in units of 2^-19 turns

        if (stride >= tableSize)
        {
            const int coarseStep = stride >> tableBits;
            for (std::int32_t k = 0; k < n; k += len)
            {
                double* a = x + 2 * k;
                double* b = a + 2 * half;
                for (std::int32_t m = 0; m < half; ++m)
                    butterfly (a + 2 * m, b + 2 * m, t.coarseRe[m * coarseStep], t.coarseIm[m * coarseStep]);
            }
        }
        else
        {
            for (std::int32_t k = 0; k < n; k += len)
            {
                double* a = x + 2 * k;
                double* b = a + 2 * half;
                for (std::int32_t m = 0; m < half; ++m)
                {
                    const std::int32_t e = m * stride;
                    const double cr = t.coarseRe[e >> tableBits], ci = t.coarseIm[e >> tableBits];
                    const double fr = t.fineRe[e & (tableSize - 1)], fi = t.fineIm[e & (tableSize - 1)];
                    butterfly (a + 2 * m, b + 2 * m, cr * fr - ci * fi, cr * fi + ci * fr);
                }
            }
        }
    }
}

// Transforms beyond the tables: the twiddle advances by one complex product per butterfly,
// restarting from 1 at every group.
void recurrenceStages (double* x, std::int32_t n) noexcept
{
    for (std::int32_t len = 2; len <= n; len <<= 1)
    {
        const double theta = -twoPi / (double) len;
        const double c = std::cos (theta), s = std::sin (theta);
        const std::int32_t half = len >> 1;
        for (std::int32_t k = 0; k < n; k += len)
        {
            double wr = 1.0, wi = 0.0;
            for (std::int32_t m = 0; m < half; ++m)
            {
                butterfly (x + 2 * (k + m), x + 2 * (k + m + half), wr, wi);
                const double nr = wr * c - wi * s;
                wi = wr * s + wi * c;
                wr = nr;
            }
        }
    }
}
} // namespace

void fftInPlace (std::complex<double>* data, std::int32_t n) noexcept
{
    if (n <= 1)
        return;

    auto* x = reinterpret_cast<double*> (data);  // complex<double> is laid out as double[2]
    bitReverse (x, n);

    int log2n = 0;
    while ((std::int32_t (1) << log2n) < n)
        ++log2n;

    if (log2n > maxTableLog2)
    {
        recurrenceStages (x, n);
        return;
    }
    firstStages (x, n);
    tableStages (x, n, log2n);
}

void inverseFft (std::complex<double>* data, std::int32_t n) noexcept
{
    auto* x = reinterpret_cast<double*> (data);
    for (std::int32_t i = 0; i < n; ++i)
        x[2 * i + 1] = -x[2 * i + 1];

    fftInPlace (data, n);

    const double scale = (double) n;
    for (std::int32_t i = 0; i < n; ++i)
    {
        x[2 * i] = x[2 * i] / scale;
        x[2 * i + 1] = -x[2 * i + 1] / scale;
    }
}
} // namespace qiv
