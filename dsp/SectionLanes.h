#pragma once

// One step of a second-order section in transposed direct form II, written once for any lane
// type V (Lanes.h) and used by every lane kernel. Templates only, for the reason given in
// DetectorLaneKernel.h. Each lane rounds as SmoothedBiquad::process does (without its guards).

#include "Lanes.h"

namespace qiv
{
/** y = b0·x + s1; s1 := (b1·x − a1·y) + s2; s2 := b2·x − a2·y. Returns y. */
template <typename V>
inline V tickSectionLanes (V b0, V b1, V b2, V a1, V a2, V x, V& s1, V& s2) noexcept
{
    const V y = b0 * x + s1;
    s1 = (b1 * x - a1 * y) + s2;
    s2 = b2 * x - a2 * y;
    return y;
}
} // namespace qiv
