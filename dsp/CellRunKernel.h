#pragma once

// The audio pass of a moving run's cell bands (CellRunRecord.h), one register of W consecutive
// bands over whole control periods, written once for any lane type V (Lanes4 and Lanes8 in the
// wide units). Templates only, for the reason given in DetectorLaneKernel.h.
//
// At step c lane j (band j) works on period c − j: its input is what lane j − 1 gave out at the
// step before (lane 0 takes the run), so a register of n bands takes periods + n − 1 steps,
// filling and draining within the run. All lanes stand at the same sample of their periods: the
// ramps of every lane start at a step's first sample and land at its last, where the states are
// guarded, so a step runs its 16 samples through one stage after the other with that stage's
// coefficients, ramp and states in the processor's registers. Per stage and sample the lane takes
// the operations of the cell row (CellRowKernel.h): RegisterStagePair::tick, each cell's output
// only where its use mask is set, and the fade step at full fade, so samples and states come out
// bit for bit as band after band, sub-block after sub-block, would leave them.
//
// A stage's ramp is worked out here as setTarget works it out at the control step: from the
// coefficients the period starts with (where the period before landed) to the recorded target,
// in steps of (target − current) / 16, for the stages the record says ramp in the period.

#include "CellRunRecord.h"
#include "Lanes.h"
#include "SectionLanes.h"
#include "WavefrontKernel.h"

#include <type_traits>

namespace qiv
{
template <typename V>
struct CellRunFront
{
    static constexpr int W = V::width;
    static constexpr int L = CellRunRecord::maxLanes;  // the records' lanes per row
    static constexpr int stages = cellRowStages;
    static constexpr int interval = controlInterval;
    static_assert (W <= L, "a register's lanes fit the records' rows");

    alignas (64) double coeffs[stages][5][W];  // each lane's coefficients at the start of its next period
    alignas (64) double s1[stages][2][W];
    alignas (64) double s2[stages][2][W];
    alignas (64) double in[interval][2][W];  // the step's input per lane
    alignas (64) double y[interval][2][W];   // the samples as they pass the stages, then the step's output
    alignas (64) double used[numCells][interval][W];
    alignas (64) double usedAlways[interval][W];  // the masks of a cell every lane uses throughout
    bool masked[numCells];

    /** One step: lanes first … last (of the register's n) work on periods inside the run. All of it
        inlined: the lane helpers left out of line cost a third of the step. */
    [[gnu::flatten]] void runStep (const CellRunRecord::Register& reg, const double* targets, int c, int periods,
                                   int first, int last, double (*run)[2]) noexcept
    {
        const int n = reg.lanes;
        for (int i = 0; i < interval; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const V x = shiftLaneIn (V::load (y[i][ch]), c < periods ? run[c * interval + i][ch] : 0.0);
                x.store (in[i][ch]);
                x.store (y[i][ch]);
            }
        const unsigned inside = (2u << last) - (1u << first);  // the lanes inside the run
        takeUse (reg, c, inside);

        const bool partial = first > 0 || last < n - 1;
        const V valid = V::fromLaneBits (inside);
        // The stages each lane's record says ramp in its period; the others keep their coefficients.
        V moving[stages];
        for (int s = 0; s < stages; ++s)
            moving[s] = V::fromLaneBits (reg.moved[c][s] & inside);
        static_assert (stages % 2 == 0, "the stages go in pairs");
        for (int s = 0; s < stages; s += 2)
            runStagePair (s, targets, partial, valid, moving);

        // The band's fade step at full fade: a sample the band left equal passes as it came.
        for (int i = 0; i < interval; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const V x = V::load (in[i][ch]), out = V::load (y[i][ch]);
                selectLanes (notEqual (out, x), out, x).store (y[i][ch]);
            }
        const int done = c - (n - 1);  // the period the register's last band finished
        if (done >= 0 && done < periods)
            for (int i = 0; i < interval; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    run[done * interval + i][ch] = y[i][ch][n - 1];
    }

    /** Each cell's use masks of the step, where some lane inside the run does not use it on every sample. */
    void takeUse (const CellRunRecord::Register& reg, int c, unsigned inside) noexcept
    {
        for (int k = 0; k < numCells; ++k)
        {
            const std::uint8_t* unused = reg.unused[c][k];
            unsigned any = 0;
            for (int i = 0; i < interval; ++i)
                any |= unused[i];
            masked[k] = (any & inside) != 0;
            if (masked[k])
                for (int i = 0; i < interval; ++i)
                    V::fromLaneBits (~unused[i] & 0xffu).store (used[k][i]);
        }
    }

    /** Stages s and s + 1 over the step's 16 samples, the second one sample behind the first, so
        that the two recursions overlap; lanes outside valid keep their coefficients and states. */
    [[gnu::always_inline]] inline void runStagePair (int s, const double* targets, bool partial, V valid,
                                                     const V* moving) noexcept
    {
        constexpr double perStep = 1.0 / SmoothedBiquad::rampSteps;
        V c[2][5], d[2][5], a[2][2], b[2][2];
        const double* target[2];
        const double* use[2];
        bool anyMasked = false;  // a stage's cell is not used throughout by every lane
        for (int q = 0; q < 2; ++q)
        {
            target[q] = targets + (s + q) * 5 * L;
            // A ramp's steps as setTarget works them out; a stage at rest steps by −0.0, which
            // leaves every coefficient as it is.
            for (int f = 0; f < 5; ++f)
            {
                c[q][f] = V::load (coeffs[s + q][f]);
                const V t = V::load (target[q] + f * L);
                d[q][f] = selectLanes (moving[s + q], (t - c[q][f]) * V::splat (perStep), V::splat (-0.0));
            }
            for (int ch = 0; ch < 2; ++ch)
            {
                a[q][ch] = V::load (s1[s + q][ch]);
                b[q][ch] = V::load (s2[s + q][ch]);
            }
            const int stage = s + q;
            const bool masks = stage > 0 && masked[stage - 1];
            use[q] = masks ? &used[stage - 1][0][0] : &usedAlways[0][0];
            anyMasked = anyMasked || masks;
        }
        // The ramp's step for a sample comes before the sample, as in SmoothedBiquad; the last lands.
        auto glide = [&] (int q) {
            for (int f = 0; f < 5; ++f)
                c[q][f] = c[q][f] + d[q][f];
        };
        V t[2][5];
        for (int q = 0; q < 2; ++q)
            for (int f = 0; f < 5; ++f)
                t[q][f] = selectLanes (moving[s + q], V::load (target[q] + f * L), V::load (coeffs[s + q][f]));
        auto land = [&] (int q) {
            for (int f = 0; f < 5; ++f)
                c[q][f] = t[q][f];
        };
        // The samples through both stages; a cell used throughout by every lane selects nothing.
        auto pass = [&] (auto selecting) {
            constexpr bool selects = decltype (selecting)::value;
            auto tick = [&] (int q, int i) {
                const V used = selects ? V::load (use[q] + i * W) : V::allBits();
                for (int ch = 0; ch < 2; ++ch)
                {
                    const V x = V::load (y[i][ch]);
                    const V out = tickSectionLanes (c[q][0], c[q][1], c[q][2], c[q][3], c[q][4], x, a[q][ch], b[q][ch]);
                    (selects ? selectLanes (used, out, x) : out).store (y[i][ch]);
                }
            };
            glide (0);
            tick (0, 0);
            for (int i = 1; i < interval - 1; ++i)
            {
                glide (0);
                tick (0, i);
                glide (1);
                tick (1, i - 1);
            }
            land (0);
            tick (0, interval - 1);
            glide (1);
            tick (1, interval - 2);
            land (1);
            tick (1, interval - 1);
        };
        if (anyMasked)
            pass (std::true_type {});
        else
            pass (std::false_type {});

        for (int q = 0; q < 2; ++q)
        {
            const int stage = s + q;
            for (int ch = 0; ch < 2; ++ch)
            {
                guardStateLanes (a[q][ch], b[q][ch], SmoothedBiquad::tinyState);
                if (partial)
                {
                    a[q][ch] = selectLanes (valid, a[q][ch], V::load (s1[stage][ch]));
                    b[q][ch] = selectLanes (valid, b[q][ch], V::load (s2[stage][ch]));
                }
                a[q][ch].store (s1[stage][ch]);
                b[q][ch].store (s2[stage][ch]);
            }
            for (int f = 0; f < 5; ++f)
                (partial ? selectLanes (valid, t[q][f], V::load (coeffs[stage][f])) : t[q][f]).store (coeffs[stage][f]);
        }
    }

    /** The register's whole run: its start from the record, every step, its states back to the record. */
    void run (CellRunRecord::Register& reg, const CellRunRecord& record, int r, double (*pairs)[2], int periods) noexcept
    {
        const int n = reg.lanes;
        for (int s = 0; s < stages; ++s)
        {
            for (int f = 0; f < 5; ++f)
                for (int j = 0; j < W; ++j)
                    coeffs[s][f][j] = j < n ? reg.start[s][f][j] : 0.0;
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < W; ++j)
                {
                    s1[s][ch][j] = j < n ? reg.s1[s][ch][j] : 0.0;
                    s2[s][ch][j] = j < n ? reg.s2[s][ch][j] : 0.0;
                }
        }
        for (int i = 0; i < interval; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                V::zero().store (y[i][ch]);
            V::allBits().store (usedAlways[i]);
        }

        for (int c = 0; c < periods + n - 1; ++c)
        {
            const int first = c - periods + 1 > 0 ? c - periods + 1 : 0;
            const int last = c < n - 1 ? c : n - 1;
            runStep (reg, record.targetsAt (r, c), c, periods, first, last, pairs);
        }

        for (int s = 0; s < stages; ++s)
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < n; ++j)
                {
                    reg.s1[s][ch][j] = s1[s][ch][j];
                    reg.s2[s][ch][j] = s2[s][ch][j];
                }
    }
};
} // namespace qiv
