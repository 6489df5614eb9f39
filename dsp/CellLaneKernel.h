#pragma once

// The detected cells' detectors, knees and gain followers, written once for any lane type V
// (Lanes2: two cells to a register; Lanes4: four; Lanes8: eight). Lane l of group g is cell
// g·W + l; spare lanes past the last cell compute a copy of it and write nothing back.
// Templates only, for the reason given in DetectorLaneKernel.h. Each lane performs the IEEE
// operations of tickSpectralCells in the same order, so gains, envelopes and states are identical.

#include "GainComputerLanes.h"
#include "SpectralCells.h"

#include <algorithm>

namespace qiv
{
/** One register of cells' band-pass detectors at rest, with their power envelopes. States are
    kept negated (t = −s): with b1 = 0 and b2 = −b0 a step then takes three products, and
    rounding is symmetric, so every state equals the full form's. */
template <typename V>
struct CellDetectorLanes
{
    V b0, a1, a2, t1[2], t2[2], envelope;

    /** One sample of both detector channels x into the envelope. */
    [[gnu::always_inline]] void step (const V* x, const PowerAverageLanes<V>& average) noexcept
    {
        V u[2];
        for (int c = 0; c < 2; ++c)
        {
            const V bx = b0 * x[c];
            const V y = bx - t1[c];
            t1[c] = t2[c] + a1 * y;
            t2[c] = bx + a2 * y;
            u[c] = y;
        }
        envelope = average.next (envelope, u[0], u[1]);
    }
};

/** A cell's gain after one follower step towards targetDb: followGainLanes, then snapLanes
    towards 0 (unlike a band's gain, a cell's snaps to 0, not to its target; x − 0 is x, so the
    difference is left out). Both candidates are formed before the choice, so the chain from one
    sample's gain to the next is a product, a sum and the choice. */
template <typename V>
[[gnu::always_inline]] inline V followCellGainLanes (V gain, V targetDb, V attack, V release, V attackShare,
                                                     V releaseShare, V snapBelow) noexcept
{
    const V attacked = attackShare * targetDb + attack * gain;
    const V released = releaseShare * targetDb + release * gain;
    const V next = selectWhereGreater (absLanes (targetDb), absLanes (gain), attacked, released);
    return zeroWhereLess (absLanes (next), snapBelow, next);
}

template <int W>
constexpr int cellOf (int group, int lane) noexcept
{
    return group * W + lane < numCells ? group * W + lane : numCells - 1;
}

/** The band-pass detectors of every cell, all at rest (no ramp), over the run: each sample's
    power envelopes into rows. The groups go side by side per sample so that their recursions
    overlap. */
template <typename V>
void detectCellsAtRest (SpectralCells& cells, const double (*detector)[2], int length, double powerCoeff,
                        CellRows<V::width>& rows) noexcept
{
    constexpr int W = V::width;
    constexpr int groups = (numCells + W - 1) / W;
    CellDetectorLanes<V> gr[groups];
    for (int g = 0; g < groups; ++g)
    {
        enum { b0, a1, a2, t1Left, t1Right, t2Left, t2Right, envelope, numFields };
        alignas (32) double field[numFields][W];
        for (int l = 0; l < W; ++l)
        {
            const SpectralCell& cell = cells.cell[cellOf<W> (g, l)];
            field[b0][l] = cell.detector[0].current.b0;
            field[a1][l] = cell.detector[0].current.a1;
            field[a2][l] = cell.detector[0].current.a2;
            field[t1Left][l] = -cell.detector[0].s1;
            field[t1Right][l] = -cell.detector[1].s1;
            field[t2Left][l] = -cell.detector[0].s2;
            field[t2Right][l] = -cell.detector[1].s2;
            field[envelope][l] = cell.envelope;
        }
        gr[g] = { V::load (field[b0]), V::load (field[a1]), V::load (field[a2]),
                  { V::load (field[t1Left]), V::load (field[t1Right]) },
                  { V::load (field[t2Left]), V::load (field[t2Right]) }, V::load (field[envelope]) };
    }

    const PowerAverageLanes<V> average (powerCoeff);
    for (int i = 0; i < length; ++i)
    {
        const V x[2] = { V::splat (detector[i][0]), V::splat (detector[i][1]) };
        for (int g = 0; g < groups; ++g)
        {
            gr[g].step (x, average);
            gr[g].envelope.store (rows[g][i]);
        }
    }

    for (int g = 0; g < groups; ++g)
    {
        alignas (32) double t1[2][W], t2[2][W], envelope[W];
        for (int c = 0; c < 2; ++c)
        {
            gr[g].t1[c].store (t1[c]);
            gr[g].t2[c].store (t2[c]);
        }
        gr[g].envelope.store (envelope);
        for (int l = 0; l < W && g * W + l < numCells; ++l)
        {
            SpectralCell& cell = cells.cell[g * W + l];
            for (int c = 0; c < 2; ++c)
            {
                cell.detector[c].s1 = -t1[c][l];
                cell.detector[c].s2 = -t2[c][l];
            }
            cell.envelope = envelope[l];
        }
    }
}

/** The knee of every cell, then its gain following the target range·weight/norm·amount, the
    groups side by side per sample. rows holds each sample's envelopes; each is replaced by the
    cell's use mask after that sample (all bits set where its gain is not 0, so that its peak
    output is used); everyUsed[k] tells whether cell k was used on every sample.
    The last cell, alone in its group, takes its knees W samples to a register first, so that no
    logarithm is spent on the spare lanes. The other knees go in the same loop as the followers:
    a knee is independent of the gains, so the processor works on it while a follower waits on
    the previous sample's gain. Every lane
    gives kneeAmountLanes', followGainLanes' and snapLanes' bits: the same operations on the
    values that are kept. */
template <typename V, bool engaged>
[[gnu::flatten]] void followCellGainsThrough (SpectralCells& cells, CellRows<V::width>& rows, int length,
                                              const CellDynamics& dyn, bool* everyUsed) noexcept
{
    constexpr int W = V::width;
    constexpr int groups = (numCells + W - 1) / W;
    constexpr bool loneLastCell = numCells % W == 1 && W > 1;  // lanes 1 … W − 1 of the last group only copy it
    static_assert (numCells % W <= 1, "the last group holds at most one cell");
    V gain[groups], scale[groups], every[groups];
    for (int g = 0; g < groups; ++g)
    {
        alignas (32) double gains[W], scales[W];
        for (int l = 0; l < W; ++l)
        {
            const SpectralCell& cell = cells.cell[cellOf<W> (g, l)];
            gains[l] = cell.gainDb;
            scales[l] = dyn.rangeDb * cell.weight / cells.norm;
        }
        gain[g] = V::load (gains);
        scale[g] = V::load (scales);
        every[g] = V::allBits();
    }
    const V zero = V::zero();
    const V one = V::splat (1.0);
    const V attack = V::splat (dyn.attackCoeff);
    const V release = V::splat (dyn.releaseCoeff);
    const V attackShare = one - attack;
    const V releaseShare = one - release;
    const V snapBelow = V::splat (1e-12);
    const V thresholdPower = V::splat (dyn.thresholdPower);
    const V kneeTop = V::splat (dyn.thresholdPower * kneeTopRatio);
    const V thresholdInKnee = V::splat (dyn.thresholdDb / kneeWidthDb);

    constexpr int kneeGroups = loneLastCell ? groups - 1 : groups;

    // The last cell's knees, W samples to a register (a sample past the run repeats the last).
    alignas (32) double loneAmount[cellRunCapacity + W];
    if (engaged && loneLastCell)
        for (int i = 0; i < length; i += W)
        {
            alignas (32) double envelopes[W];
            for (int l = 0; l < W; ++l)
                envelopes[l] = rows[groups - 1][std::min (i + l, length - 1)][0];
            kneeAmountLanes (V::load (envelopes), thresholdPower, kneeTop, thresholdInKnee).store (loneAmount + i);
        }

    for (int i = 0; i < length; ++i)
    {
        V amount[groups];
        for (int g = 0; g < groups; ++g)
        {
            if (! engaged)
                amount[g] = zero;
            else if (g >= kneeGroups)
                amount[g] = V::splat (loneAmount[i]);
            else
                amount[g] = kneeAmountLanes (V::load (rows[g][i]), thresholdPower, kneeTop, thresholdInKnee);
        }

        for (int g = 0; g < groups; ++g)
        {
            const V snapped = followCellGainLanes (gain[g], scale[g] * amount[g], attack, release, attackShare,
                                                   releaseShare, snapBelow);
            gain[g] = snapped;
            const V used = notEqual (snapped, zero);
            every[g] = every[g] & used;
            used.store (rows[g][i]);
        }
    }

    for (int g = 0; g < groups; ++g)
    {
        alignas (32) double gains[W];
        gain[g].store (gains);
        const int bits = signBits (every[g]);
        for (int l = 0; l < W && g * W + l < numCells; ++l)
        {
            cells.cell[g * W + l].gainDb = gains[l];
            everyUsed[g * W + l] = ((bits >> l) & 1) != 0;
        }
    }
}

/** followCellGainsThrough for the cells' engagement. */
template <typename V>
void followCellGains (SpectralCells& cells, CellRows<V::width>& rows, int length, const CellDynamics& dyn,
                      bool* everyUsed) noexcept
{
    if (dyn.engaged)
        followCellGainsThrough<V, true> (cells, rows, length, dyn, everyUsed);
    else
        followCellGainsThrough<V, false> (cells, rows, length, dyn, everyUsed);
}
} // namespace qiv
