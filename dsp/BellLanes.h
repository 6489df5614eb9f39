#pragma once

// The Bell design from a kept shape and amplitude, written once for any lane type V (Lanes.h):
// the scalar designBell takes Lanes1, the spectral cells design several cells to a register.
// Every lane takes the scalar form's operations in its order, so every width gives the same bits.

#include "DesignAmplitude.h"
#include "FilterDesign.h"
#include "Lanes.h"

namespace qiv
{
template <typename V>
struct BellCoeffLanes
{
    V b0, b1, b2, a1, a2;
};

/** designBell on every lane: cosine and alpha of the shape, amplitude = 10^(gain/40). */
template <typename V>
[[gnu::always_inline]] inline BellCoeffLanes<V> designBellLanes (V cosine, V alpha, V amplitude) noexcept
{
    const V one = V::splat (1.0);
    const V b0 = one + alpha * amplitude;
    const V b1 = V::splat (-2.0) * cosine;
    const V b2 = one - alpha * amplitude;
    const V a0 = one + alpha / amplitude;
    const V a2 = one - alpha / amplitude;
    return { b0 / a0, b1 / a0, b2 / a0, b1 / a0, a2 / a0 };
}
} // namespace qiv

namespace qiv
{
/** Rows begin … end − 1 (end − begin a multiple of V::width, from aligned rows) of cosine, alpha
    and clamped gain in dB designed as Bells, coefficients into out[0 … 4] (b0, b1, b2, a1, a2). */
template <typename V>
inline void designBellRows (const double* cosine, const double* alpha, const double* gainDb, double* const* out,
                            int begin, int end) noexcept
{
    for (int i = begin; i < end; i += V::width)
    {
        const auto c = designBellLanes (V::load (cosine + i), V::load (alpha + i),
                                        designAmplitudeLanes (V::load (gainDb + i)));
        c.b0.store (out[0] + i);
        c.b1.store (out[1] + i);
        c.b2.store (out[2] + i);
        c.a1.store (out[3] + i);
        c.a2.store (out[4] + i);
    }
}
} // namespace qiv
