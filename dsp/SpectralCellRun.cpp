// runSpectralCells: the nine cells over a run of samples, pass by pass. The cells' detectors
// and gain computers never hear the audio that the cells filter, so first, several cells at a
// time (one cell per register lane), the detectors and power envelopes run over the whole run,
// then the knees and gain followers (the control half, controlSpectralCells, which leaves a
// CellUse); last the audio goes through the nine peak filters in series, a cell (or two
// neighbouring cells) over the whole run (the audio half, filterSpectralCells). Detectors at rest,
// knees and followers are the lane kernels of CellLaneKernel.h (four cells to a register where
// the processor runs AVX2); ramping detectors run here, two cells to a register. Every lane
// performs the IEEE operations of tickSpectralCells in the same order, so samples, gains and
// states are identical.

#include "SpectralCells.h"
#include "CellLaneKernel.h"
#include "CellUse.h"
#include "Dynamics.h"
#include "GainComputerLanes.h"
#include "Lanes.h"
#include "WideLanes.h"
#include "SectionLanes.h"
#include "StagePair.h"

#include <algorithm>

namespace qiv
{
namespace
{
/** Runs the per-sample chain; the reference that the passes below reproduce. */
void runSampleBySample (SpectralCells& cells, const double (*detector)[2], double (*audio)[2], int length,
                        const CellDynamics& dyn) noexcept
{
    for (int i = 0; i < length; ++i)
        tickSpectralCells (cells, detector[i][0], detector[i][1], audio[i][0], audio[i][1], dyn);
}

using Lanes = Lanes2;

constexpr int runCapacity = cellRunCapacity;

/** The five coefficients of one section for two cells, lane j holding cell j's. */
struct LaneCoeffs
{
    Lanes b0, b1, b2, a1, a2;

    static LaneCoeffs of (const BiquadCoeffs& x, const BiquadCoeffs& y) noexcept
    {
        return { Lanes::of (x.b0, y.b0), Lanes::of (x.b1, y.b1), Lanes::of (x.b2, y.b2), Lanes::of (x.a1, y.a1),
                 Lanes::of (x.a2, y.a2) };
    }

    void add (const LaneCoeffs& d) noexcept
    {
        b0 = b0 + d.b0;
        b1 = b1 + d.b1;
        b2 = b2 + d.b2;
        a1 = a1 + d.a1;
        a2 = a2 + d.a2;
    }

    BiquadCoeffs lane (int j) const noexcept
    {
        if (j == 0)
            return { b0.left(), b1.left(), b2.left(), a1.left(), a2.left() };
        return { b0.right(), b1.right(), b2.right(), a1.right(), a2.right() };
    }
};

/** One transposed direct form II step, as SmoothedBiquad::process computes it. */
QIV_ALWAYS_INLINE Lanes tickSection (const LaneCoeffs& c, Lanes x, Lanes& s1, Lanes& s2) noexcept
{
    return tickSectionLanes (c.b0, c.b1, c.b2, c.a1, c.a2, x, s1, s2);
}

/** tickSection for a band-pass (b1 = 0, b2 = −b0) with its states kept negated, t = −s: three
    products instead of five. Rounding is symmetric, so −fl(p + q) = fl(−p − q) and every state
    and output equals the full form's (a zero may differ in sign only, which squares away). */
QIV_ALWAYS_INLINE Lanes tickBandPass (const LaneCoeffs& c, Lanes x, Lanes& t1, Lanes& t2) noexcept
{
    const Lanes bx = c.b0 * x;
    const Lanes y = bx - t1;
    t1 = t2 + c.a1 * y;
    t2 = bx + c.a2 * y;
    return y;
}

QIV_ALWAYS_INLINE Lanes negated (Lanes v) noexcept { return negatedLanes (v); }

bool isBandPassForm (const BiquadCoeffs& c) noexcept { return c.b1 == 0.0 && c.b2 == -c.b0; }

/** Whether every cell's detectors rest (no ramp) in band-pass form. */
bool detectorsAtRest (const SpectralCells& cells) noexcept
{
    bool atRest = true;
    for (int k = 0; k < numCells; ++k)
        atRest = atRest && cells.cell[k].detector[0].rampLeft == 0 && isBandPassForm (cells.cell[k].detector[0].current);
    return atRest;
}

/** Whether a detector's coefficients, over its whole ramp, keep the band-pass form. */
bool keepsBandPassForm (const SmoothedBiquad& s) noexcept
{
    return isBandPassForm (s.current) && (s.rampLeft == 0 || (isBandPassForm (s.target) && isBandPassForm (s.step)));
}

/** Pass one: the detectors of cells first and second (lanes 0 and 1) over the run, leaving each
    sample's power envelope in envelopes. detectorLeft/Right hold each sample's detector channel
    on both lanes. When first and second are the same cell, lane 1 only mirrors lane 0. */
template <bool ramping, bool bandPass>
void detectTwoCells (SpectralCell& first, SpectralCell& second, const Lanes* detectorLeft, const Lanes* detectorRight,
                     int length, double powerCoeff, double (*envelopes)[2]) noexcept
{
    const SmoothedBiquad& x = first.detector[0];
    const SmoothedBiquad& y = second.detector[0];
    LaneCoeffs c = LaneCoeffs::of (x.current, y.current);
    LaneCoeffs step {}, target {};
    if (ramping)
    {
        step = LaneCoeffs::of (x.step, y.step);
        target = LaneCoeffs::of (x.target, y.target);
    }
    int rampLeft = x.rampLeft;
    bool landed = false;

    Lanes s1Left = Lanes::of (first.detector[0].s1, second.detector[0].s1);
    Lanes s2Left = Lanes::of (first.detector[0].s2, second.detector[0].s2);
    Lanes s1Right = Lanes::of (first.detector[1].s1, second.detector[1].s1);
    Lanes s2Right = Lanes::of (first.detector[1].s2, second.detector[1].s2);
    Lanes envelope = Lanes::of (first.envelope, second.envelope);
    if (bandPass)
    {
        s1Left = negated (s1Left);
        s2Left = negated (s2Left);
        s1Right = negated (s1Right);
        s2Right = negated (s2Right);
    }

    const PowerAverageLanes<Lanes> average (powerCoeff);

    for (int i = 0; i < length; ++i)
    {
        if (ramping && rampLeft > 0)
        {
            c.add (step);
            if (--rampLeft == 0)
            {
                c = target;
                landed = true;
            }
        }
        const Lanes u0 = bandPass ? tickBandPass (c, detectorLeft[i], s1Left, s2Left)
                                  : tickSection (c, detectorLeft[i], s1Left, s2Left);
        const Lanes u1 = bandPass ? tickBandPass (c, detectorRight[i], s1Right, s2Right)
                                  : tickSection (c, detectorRight[i], s1Right, s2Right);

        envelope = average.next (envelope, u0, u1);
        envelope.store (envelopes[i]);
    }

    // Lane 1 first: when both lanes are one cell, lane 0 has the last word.
    SpectralCell* cellOfLane[2] = { &first, &second };
    const Lanes s1s[2] = { bandPass ? negated (s1Left) : s1Left, bandPass ? negated (s1Right) : s1Right };
    const Lanes s2s[2] = { bandPass ? negated (s2Left) : s2Left, bandPass ? negated (s2Right) : s2Right };
    for (int j = 1; j >= 0; --j)
    {
        auto& cell = *cellOfLane[j];
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& stage = cell.detector[ch];
            if (ramping)  // coefficients at rest stay as they are
            {
                stage.current = c.lane (j);
                stage.rampLeft = rampLeft;
                if (landed)
                    stage.identity = isIdentity (stage.current);
            }
            stage.s1 = s1s[ch].lane (j);
            stage.s2 = s2s[ch].lane (j);
        }
        cell.envelope = envelope.lane (j);
    }
}

/** How one cell's output is chosen: every sample filtered, or per sample by the cell's use mask
    (mask[i · stride]: all bits set where its gain is not 0). */
enum class Use
{
    always,
    byMask
};

template <Use use>
QIV_ALWAYS_INLINE Lanes cellOutput (const double* mask, int stride, int i, Lanes filtered, Lanes x) noexcept
{
    if (use == Use::always)
        return filtered;
    return selectLanes (Lanes::splat (mask[i * stride]), filtered, x);
}

/** One cell's peak stages (lane = channel) held in registers over a run. */
struct PeakRun
{
    SmoothedBiquad* peak;
    LaneCoeffs c, step;
    Lanes s1, s2;

    explicit PeakRun (SmoothedBiquad* stages) noexcept : peak (stages)
    {
        const auto& l = stages[0];
        c = { Lanes::splat (l.current.b0), Lanes::splat (l.current.b1), Lanes::splat (l.current.b2), Lanes::splat (l.current.a1), Lanes::splat (l.current.a2) };
        step = { Lanes::splat (l.step.b0), Lanes::splat (l.step.b1), Lanes::splat (l.step.b2), Lanes::splat (l.step.a1), Lanes::splat (l.step.a2) };
        s1 = Lanes::of (stages[0].s1, stages[1].s1);
        s2 = Lanes::of (stages[0].s2, stages[1].s2);
    }

    void land() noexcept
    {
        const auto& t = peak[0].target;
        c = { Lanes::splat (t.b0), Lanes::splat (t.b1), Lanes::splat (t.b2), Lanes::splat (t.a1), Lanes::splat (t.a2) };
    }

    QIV_ALWAYS_INLINE Lanes tick (Lanes x) noexcept { return tickSection (c, x, s1, s2); }

    /** Writes the states back, and the coefficients and ramp when rampRun samples glided. */
    void store (int rampRun) const noexcept
    {
        if (rampRun > 0)  // coefficients at rest stay as they are
        {
            const BiquadCoeffs coeffs = c.lane (0);
            const int left = peak[0].rampLeft - rampRun;
            for (int ch = 0; ch < 2; ++ch)
            {
                peak[ch].current = coeffs;
                peak[ch].rampLeft = left;
                if (left == 0)
                    peak[ch].identity = isIdentity (coeffs);
            }
        }
        peak[0].s1 = s1.left();
        peak[1].s1 = s1.right();
        peak[0].s2 = s2.left();
        peak[1].s2 = s2.right();
    }
};

/** The ramp of a run: rampRun samples glide; the last of them lands on the target when the ramp
    ends within the run. */
struct RampSpan
{
    int rampRun, glide;
    bool lands;

    RampSpan (int rampLeft, int length) noexcept
    {
        rampRun = std::min (rampLeft, length);
        lands = rampRun > 0 && rampRun == rampLeft;
        glide = lands ? rampRun - 1 : rampRun;
    }
};

/** A cell's use masks in a run's rows: the first sample's, and the step to the next. */
struct CellMask
{
    const double* first;
    int stride;
};

/** One cell's peak filter over the run on the audio pair; the output replaces a sample only
    where the cell's gain is not 0. */
template <Use use>
void filterCell (SmoothedBiquad* stages, CellMask m, double (*audio)[2], int length) noexcept
{
    PeakRun p (stages);
    const RampSpan ramp (stages[0].rampLeft, length);
    int i = 0;
    for (; i < ramp.glide; ++i)
    {
        p.c.add (p.step);
        const Lanes x = Lanes::load (audio[i]);
        (cellOutput<use> (m.first, m.stride, i, p.tick (x), x)).store (audio[i]);
    }
    if (ramp.lands)
        p.land();
    for (; i < length; ++i)
    {
        const Lanes x = Lanes::load (audio[i]);
        (cellOutput<use> (m.first, m.stride, i, p.tick (x), x)).store (audio[i]);
    }
    p.store (ramp.rampRun);
}

/** Two neighbouring cells' peak filters in series, per sample; both ramp in step. */
template <Use useFirst, Use useSecond>
void filterTwoCells (SmoothedBiquad* first, SmoothedBiquad* second, CellMask m, CellMask n, double (*audio)[2],
                     int length) noexcept
{
    PeakRun p (first), q (second);
    const RampSpan ramp (first[0].rampLeft, length);
    int i = 0;
    for (; i < ramp.glide; ++i)
    {
        p.c.add (p.step);
        q.c.add (q.step);
        const Lanes x = Lanes::load (audio[i]);
        const Lanes y = cellOutput<useFirst> (m.first, m.stride, i, p.tick (x), x);
        (cellOutput<useSecond> (n.first, n.stride, i, q.tick (y), y)).store (audio[i]);
    }
    if (ramp.lands)
    {
        p.land();
        q.land();
    }
    for (; i < length; ++i)
    {
        const Lanes x = Lanes::load (audio[i]);
        const Lanes y = cellOutput<useFirst> (m.first, m.stride, i, p.tick (x), x);
        (cellOutput<useSecond> (n.first, n.stride, i, q.tick (y), y)).store (audio[i]);
    }
    p.store (ramp.rampRun);
    q.store (ramp.rampRun);
}

/** Last pass: the audio through the nine peak filters in series, two neighbouring cells
    together when their ramps are in step, each cell's output used where use says. */
void filterPeaks (SpectralCells& cells, const CellUse& use, double (*audio)[2], int length) noexcept
{
    const bool* everyUsed = use.everyUsed;
    auto maskOf = [&use] (int k) { return CellMask { use.mask[k], 1 }; };
    for (int k = 0; k < numCells; k += 2)
    {
        auto* first = cells.cell[k].peak;
        if (k + 1 < numCells && first[0].rampLeft == cells.cell[k + 1].peak[0].rampLeft)
        {
            auto* second = cells.cell[k + 1].peak;
            if (everyUsed[k] && everyUsed[k + 1])
                filterTwoCells<Use::always, Use::always> (first, second, maskOf (k), maskOf (k + 1), audio, length);
            else
                filterTwoCells<Use::byMask, Use::byMask> (first, second, maskOf (k), maskOf (k + 1), audio, length);
            continue;
        }
        for (int j = k; j < std::min (k + 2, numCells); ++j)
        {
            if (everyUsed[j])
                filterCell<Use::always> (cells.cell[j].peak, maskOf (j), audio, length);
            else
                filterCell<Use::byMask> (cells.cell[j].peak, maskOf (j), audio, length);
        }
    }
}

/** The use masks of a run's rows (W cells to a group) into use, cell by cell. A cell used
    throughout takes a row of set bits without reading its lanes. */
template <int W>
void takeUse (const CellRows<W>& rows, const bool* everyUsed, int length, CellUse& use) noexcept
{
    const double allBits = lanebits::maskOf (true);
    for (int k = 0; k < numCells; ++k)
    {
        use.everyUsed[k] = everyUsed[k];
        if (everyUsed[k])
            std::fill (use.mask[k], use.mask[k] + length, allBits);
        else
            for (int i = 0; i < length; ++i)
                use.mask[k][i] = rows[k / W][i][k % W];
    }
    use.ready = true;
}

/** Cells whose detectors all rest, W to a register through one of the wide builds (WideLanes.h). */
template <int W>
void controlWideAtRest (void (*detect) (SpectralCells&, const double (*)[2], int, const CellDynamics&, CellRows<W>&, bool*),
                        SpectralCells& cells, const double (*detector)[2], int length, const CellDynamics& dyn,
                        CellUse& use) noexcept
{
    alignas (64) CellRows<W> rows;
    bool everyUsed[numCells];
    detect (cells, detector, length, dyn, rows, everyUsed);
    takeUse<W> (rows, everyUsed, length, use);
}

/** The control half over a run of at most runCapacity samples, the cells' ramps in step. */
void controlInLanes (SpectralCells& cells, const double (*detector)[2], int length, const CellDynamics& dyn,
                     CellUse& use) noexcept
{
    const bool allAtRest = detectorsAtRest (cells);
    if (allAtRest && dyn.laneWidth == 8)
        return controlWideAtRest<8> (runCellDetectorsEight, cells, detector, length, dyn, use);
    if (allAtRest && dyn.laneWidth == 4)
        return controlWideAtRest<4> (runCellDetectorsWide, cells, detector, length, dyn, use);

    alignas (16) CellRows<2> rows;
    if (allAtRest)
        detectCellsAtRest<Lanes2> (cells, detector, length, dyn.powerCoeff, rows);
    else
    {
        alignas (16) Lanes left[runCapacity], right[runCapacity];
        for (int i = 0; i < length; ++i)
        {
            left[i] = Lanes::splat (detector[i][0]);
            right[i] = Lanes::splat (detector[i][1]);
        }
        for (int k = 0; k < numCells; k += 2)
        {
            auto& first = cells.cell[k];
            auto& second = k + 1 < numCells ? cells.cell[k + 1] : first;
            const bool ramping = first.detector[0].rampLeft > 0;
            auto* envelopes = rows[k / 2];
            if (keepsBandPassForm (first.detector[0]) && keepsBandPassForm (second.detector[0]))
            {
                if (ramping)
                    detectTwoCells<true, true> (first, second, left, right, length, dyn.powerCoeff, envelopes);
                else
                    detectTwoCells<false, true> (first, second, left, right, length, dyn.powerCoeff, envelopes);
            }
            else if (ramping)
                detectTwoCells<true, false> (first, second, left, right, length, dyn.powerCoeff, envelopes);
            else
                detectTwoCells<false, false> (first, second, left, right, length, dyn.powerCoeff, envelopes);
        }
    }
    bool everyUsed[numCells];
    followCellGains<Lanes2> (cells, rows, length, dyn, everyUsed);
    takeUse<2> (rows, everyUsed, length, use);
}

/** The two channels of every cell stage get the same targets and resets, so they carry the
    same coefficients and ramp in step; the lanes share the coefficients between the channels.
    Two neighbouring cells' detectors ramp together too (a layout retargets them all at once).
    Should a ramp be out of step, the per-sample chain runs. */
bool rampsInStep (const SpectralCells& cells) noexcept
{
    bool inStep = true;
    for (int k = 0; k < numCells; ++k)
    {
        const auto& c = cells.cell[k];
        inStep = inStep && c.detector[0].rampLeft == c.detector[1].rampLeft && c.peak[0].rampLeft == c.peak[1].rampLeft
                 && (k % 2 == 1 || k + 1 == numCells || c.detector[0].rampLeft == cells.cell[k + 1].detector[0].rampLeft);
    }
    return inStep;
}
} // namespace

bool controlSpectralCells (SpectralCells& cells, const double (*detector)[2], int length, const CellDynamics& dyn,
                           CellUse& use) noexcept
{
    use.ready = false;
    if (length > runCapacity || dyn.laneWidth <= 1 || ! rampsInStep (cells))
        return false;
    controlInLanes (cells, detector, length, dyn, use);
    return true;
}

bool cellDetectorsRest (const SpectralCells& cells) noexcept
{
    return detectorsAtRest (cells) && rampsInStep (cells);
}

void filterSpectralCells (SpectralCells& cells, const CellUse& use, double (*audio)[2], int length) noexcept
{
    filterPeaks (cells, use, audio, length);
}

void runSpectralCells (SpectralCells& cells, const double (*detector)[2], double (*audio)[2], int length,
                       const CellDynamics& dyn) noexcept
{
    if (dyn.laneWidth > 1 && rampsInStep (cells))
    {
        for (int start = 0; start < length; start += runCapacity)
        {
            CellUse use;
            const int n = std::min (runCapacity, length - start);
            controlInLanes (cells, detector + start, n, dyn, use);
            filterPeaks (cells, use, audio + start, n);
        }
        return;
    }
    runSampleBySample (cells, detector, audio, length, dyn);
}
} // namespace qiv
