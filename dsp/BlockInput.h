#pragma once

#include "Lanes.h"

#include <limits>

namespace qiv
{
/** The block input as doubles, both channels of a sample side by side and without branches.
    A non-finite sample is replaced by silence and does not count towards the peak either (an
    infinite peak would leave the editor's eased meter NaN for good): |x| <= the largest double
    fails for NaN and infinity alike. */
template <typename Sample>
void readInput (Sample* const* channels, int numChannels, int offset, int length, double (*dry)[2], double (*run)[2],
                double* peak) noexcept
{
    const Sample* left = channels[0] + offset;
    const Sample* right = channels[numChannels > 1 ? 1 : 0] + offset;
    const SamplePair signBit = SamplePair::splat (-0.0);
    const SamplePair largest = SamplePair::splat (std::numeric_limits<double>::max());
    SamplePair peaks = SamplePair::of (peak[0], peak[1]);
    for (int k = 0; k < length; ++k)
    {
        const SamplePair x = SamplePair::of ((double) left[k], (double) right[k]);
        const SamplePair magnitude = andNot (signBit, x);
        const SamplePair finite = lessOrEqual (magnitude, largest);
        peaks = max (peaks, finite & magnitude);
        const SamplePair clean = finite & x;
        clean.store (dry[k]);
        clean.store (run[k]);
    }
    peak[0] = peaks.left();
    peak[1] = peaks.right();
}
} // namespace qiv
