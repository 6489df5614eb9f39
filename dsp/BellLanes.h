#pragma once

// The Bell design from a kept shape and amplitude, written once for any lane type V (Lanes.h):
// the scalar designBell takes Lanes1, the spectral cells design several cells to a register.
// Every lane takes the scalar form's operations in its order, so every width gives the same bits.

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
