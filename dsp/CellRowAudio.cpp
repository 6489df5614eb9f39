#include "CellRowAudio.h"
#include "CellRowKernel.h"
#include "Lanes.h"

#include <cstring>

namespace qiv
{
namespace
{
bool sameBits (const BiquadCoeffs& x, const BiquadCoeffs& y) noexcept { return std::memcmp (&x, &y, sizeof x) == 0; }

template <typename V>
void runIn (const CellRowBand* bands, int count, double (*run)[2], int length, bool guard) noexcept
{
    CellRowFront<V> front;
    runCellRowIn (front, bands, count, run, length, guard);
}
} // namespace

CellPeakRamps cellPeakRamps (const SpectralCells& cells) noexcept
{
    int ramp = 0;
    for (const auto& c : cells.cell)
    {
        const int left = c.peak[0].rampLeft;
        if (left != c.peak[1].rampLeft || (left > 0 && ramp > 0 && left != ramp))
            return { false, 0 };
        ramp = ramp > 0 ? ramp : left;
    }
    return { true, ramp };
}

bool fitsCellRow (const SmoothedBiquad* main, CellPeakRamps peaks) noexcept
{
    // The lanes hold one set of coefficients per stage for both channels.
    const auto &l = main[0], &r = main[1];
    if (l.rampLeft != r.rampLeft || ! sameBits (l.current, r.current)
        || (l.rampLeft > 0 && (! sameBits (l.step, r.step) || ! sameBits (l.target, r.target))))
        return false;
    // Every stage that ramps lands at the same sample (they all start at a control step).
    return peaks.inStep && (l.rampLeft <= 0 || peaks.ramp <= 0 || peaks.ramp == l.rampLeft);
}

bool fitsCellRow (const SmoothedBiquad* main, const SpectralCells& cells) noexcept
{
    return fitsCellRow (main, cellPeakRamps (cells));
}

void runCellRow (const CellRowBand* bands, int count, double (*run)[2], int length, int laneWidth, bool guard) noexcept
{
    if (count <= 0 || length <= 0)
        return;
    if (laneWidth == 8)
    {
        // Whole registers of eight, and six or seven bands in one; what is left in fours.
        const int left = count % 8, inOctets = count - (left >= 6 ? 0 : left);
        if (inOctets > 0)
            runCellRowOctets (bands, inOctets, run, length, guard);
        if (inOctets < count)
            runCellRowQuads (bands + inOctets, count - inOctets, run, length, guard);
    }
    else if (laneWidth == 4)
        runCellRowQuads (bands, count, run, length, guard);
    else if (laneWidth == 2)
        runIn<Lanes2> (bands, count, run, length, guard);
    else
        runIn<Lanes1> (bands, count, run, length, guard);
}
} // namespace qiv
