#include "SpectralCells.h"
#include "Dynamics.h"
#include "GainComputerLanes.h"
#include "FilterDesign.h"
#include "BellDesignBatch.h"
#include "Lanes.h"
#include "StagePair.h"
#include "WideLanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if QIV_SSE2_LANES && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace qiv
{
namespace
{
constexpr double ln2 = 0.6931471805599453;
constexpr double referenceCellGainDb = 1.0;  // the layout measures each cell as a +1 dB Bell

double toDb (double magnitude) noexcept { return 20.0 * std::log10 (magnitude); }

/** Offset of cell k from the band frequency, in half-bandwidths: −1 … +1 in steps of 1/4. */
double cellOffset (int k) noexcept { return (k - 4) * 0.25; }

/** pair[0].setTarget (c) followed by handing pair[0]'s coefficients, ramp and flags to pair[1]
    (the states stay as they are): the new ramp is worked out once, in registers, and stored to
    both stages, where the copy would read back what was just stored. */
void setPairTarget (SmoothedBiquad* pair, const BiquadCoeffs& c) noexcept
{
    auto& first = pair[0];
    auto& second = pair[1];
    if (! first.initialised)
    {
        first.setTarget (c);
        second.current = c;
        second.target = c;
        second.step = first.step;
        second.rampLeft = 0;
        second.initialised = true;
        second.identity = first.identity;
        return;
    }
    const BiquadCoeffs current = first.current;
    if (first.rampLeft == 0 && current == c)
    {
        second.current = current;
        second.target = first.target;
        second.step = first.step;
        second.rampLeft = 0;
        second.initialised = true;
        second.identity = first.identity;
        return;
    }
    constexpr double perStep = 1.0 / SmoothedBiquad::rampSteps;
    const BiquadCoeffs step { (c.b0 - current.b0) * perStep, (c.b1 - current.b1) * perStep,
                              (c.b2 - current.b2) * perStep, (c.a1 - current.a1) * perStep,
                              (c.a2 - current.a2) * perStep };
    for (auto* stage : { &first, &second })
    {
        stage->target = c;
        stage->step = step;
        stage->rampLeft = SmoothedBiquad::rampSteps;
        stage->identity = false;
    }
    second.current = current;
    second.initialised = true;
}

/** setPairTarget where a moving run takes the band (CellRunSink): the run keeps where each peak
    stands, so that a control step reads and writes only the run's record, not the stages, which
    the run writes back when it ends. A ramp that would start lands at once there, its target
    recorded. A peak cleared since its last design takes this one at once, which the run's lanes
    cannot follow: the run then ends before this period. */
void setPairTargetInRun (SmoothedBiquad* pair, const BiquadCoeffs& c, CellRunSink& sink, int k) noexcept
{
    const int s = k + 1;
    if ((sink.initialised[s] & sink.laneBit) == 0)
    {
        setPairTarget (pair, c);
        sink.jumped = true;
        return;
    }
    BiquadCoeffs& current = sink.current[s * sink.currentStride];
    if (current == c)
        return;
    const int f = sink.coeffStride;
    double* row = sink.targets + s * sink.stageStride;
    row[0] = c.b0;
    row[f] = c.b1;
    row[2 * f] = c.b2;
    row[3 * f] = c.a1;
    row[4 * f] = c.a2;
    sink.from[s * sink.fromStride] = current;
    current = c;
    sink.moved[s] = (std::uint8_t) (sink.moved[s] | sink.laneBit);
    sink.movedInRun[s] = (std::uint8_t) (sink.movedInRun[s] | sink.laneBit);
}

#if QIV_SSE2_LANES && defined(__GNUC__)
static_assert (sizeof (BiquadCoeffs) == 5 * sizeof (double) && offsetof (BiquadCoeffs, a2) == 4 * sizeof (double),
               "the wide stores below write b0 … a1 as one register and a2 alone");

/** setPairTarget on every cell row of peaks, its common case (a stage that glides to a new
    target) with four coefficients to an AVX register: the same operations on the same values,
    with about half the stores. Runs only where the processor has AVX2. */
[[gnu::target ("avx2")]] void setPairTargetsFourWide (const BellDesignBatch& peaks) noexcept
{
    const auto& rows = peaks.cells;
    constexpr double perStep = 1.0 / SmoothedBiquad::rampSteps;
    const __m256d perStep4 = _mm256_set1_pd (perStep);
    for (int i = 0; i < rows.count; ++i)
    {
        auto* pair = peaks.cell[i]->peak;
        auto& first = pair[0];
        auto& second = pair[1];
        const BiquadCoeffs c = rows.designed (i);
        if (peaks.cellSink[i] != nullptr)
        {
            setPairTargetInRun (pair, c, *peaks.cellSink[i], peaks.cellIndex[i]);
            continue;
        }
        if (! first.initialised || (first.rampLeft == 0 && first.current == c))
        {
            setPairTarget (pair, c);
            continue;
        }
        const __m256d current = _mm256_loadu_pd (&first.current.b0);
        const double currentA2 = first.current.a2;
        const __m256d target = _mm256_set_pd (c.a1, c.b2, c.b1, c.b0);
        const __m256d step = _mm256_mul_pd (_mm256_sub_pd (target, current), perStep4);
        const double stepA2 = (c.a2 - currentA2) * perStep;
        for (auto* stage : { &first, &second })
        {
            _mm256_storeu_pd (&stage->target.b0, target);
            stage->target.a2 = c.a2;
            _mm256_storeu_pd (&stage->step.b0, step);
            stage->step.a2 = stepA2;
            stage->rampLeft = SmoothedBiquad::rampSteps;
            stage->identity = false;
        }
        _mm256_storeu_pd (&second.current.b0, current);
        second.current.a2 = currentA2;
        second.initialised = true;
    }
}
#endif

static_assert (offsetof (SmoothedBiquad, s2) == offsetof (SmoothedBiquad, s1) + sizeof (double),
               "the guard's look loads both states of a stage at once");

/** Whether guarding the states of the cells' stages (the detectors, and the peaks withPeaks)
    would change any bit: a state not finite, or one below the flush bound that is not already +0
    (−0 and the tiny ones become +0). */
template <bool withPeaks>
bool cellStatesNeedGuard (const SpectralCells& cells) noexcept
{
    using V = Lanes2;  // (s1, s2) of one stage, which lie side by side
    const V largest = V::splat (std::numeric_limits<double>::max());
    const V small = V::splat (SmoothedBiquad::tinyState);
    V flush = V::zero(), bad = V::zero();
    auto look = [&] (const SmoothedBiquad& stage)
    {
        const V states = V::load (&stage.s1);
        const V size = absLanes (states);
        bad = bad | andNot (lessOrEqual (size, largest), V::allBits());  // NaN or infinite
        flush = flush | (lessThan (size, small) & states);                // the bits a flush clears
    };
    for (const auto& c : cells.cell)
    {
        look (c.detector[0]);
        look (c.detector[1]);
        if (withPeaks)
        {
            look (c.peak[0]);
            look (c.peak[1]);
        }
    }
    alignas (16) double lanes[V::width];
    (bad | flush).store (lanes);
    std::uint64_t bits = 0;
    for (double lane : lanes)
    {
        std::uint64_t b;
        std::memcpy (&b, &lane, sizeof b);
        bits |= b;
    }
    return bits != 0;
}

bool movedFrom (double value, double last) noexcept { return std::abs (value - last) > value * 1e-6; }

void layOut (SpectralCells& cells, double freqHz, double q, double fs) noexcept
{
    cells.lastFreq = freqHz;
    cells.lastQ = q;
    cells.lastSampleRate = fs;

    const auto places = placeCells (freqHz, q, fs);
    const double cq = places.q;
    BiquadCoeffs reference[numCells];
    for (int k = 0; k < numCells; ++k)
    {
        auto& c = cells.cell[k];
        const double r = cellOffset (k);
        const double centre = places.centre[k];
        // The layout runs only at a control step's start, when every peak was last designed at
        // the centre and Q the cell had until now.
        cells.placeMoved[k] = cells.placeMoved[k] || centre != c.centreFreq || cq != c.cellQ;
        c.centreFreq = centre;
        c.cellQ = cq;
        c.weight = std::exp (-1.5 * r * r);

        // Bell, band-pass and the peaks share one shape; designs clamp the Q to 20 although cellQ may be 40.
        c.shape = biquadShape (centre, cq, fs);
        reference[k] = designBiquad (typeBell, c.shape, referenceCellGainDb);
        const auto bandPass = designBiquad (typeBandPass, c.shape, 0.0);
        c.detector[0].setTarget (bandPass);
        c.detector[1].setTarget (bandPass);
    }

    const auto atBand = magnitudePoint (freqHz, fs);
    for (int k = 0; k < numCells; ++k)
        cells.centreResponseDb[k] = toDb (biquadMagnitude (reference[k], atBand));

    // The cells overlap: where they pile up most, a full engagement must still not exceed the range.
    // The middle cell sits on the band frequency, and cells held at 10 Hz or 0.45·fs share a
    // centre: a centre met before gives the same sum, so its logarithms are taken once.
    cells.norm = 1.0;
    double pile[numCells];
    for (int j = 0; j < numCells; ++j)
    {
        const double centre = cells.cell[j].centreFreq;
        int same = -1;
        for (int i = 0; i < j && same < 0; ++i)
            if (cells.cell[i].centreFreq == centre)
                same = i;
        if (same >= 0)
            pile[j] = pile[same];
        else
        {
            const bool onBand = centre == freqHz;
            const auto at = onBand ? atBand : magnitudePoint (centre, fs);
            double sum = 0.0;
            for (int k = 0; k < numCells; ++k)
                sum += cells.cell[k].weight
                       * (onBand ? cells.centreResponseDb[k] : toDb (biquadMagnitude (reference[k], at)));
            pile[j] = sum;
        }
        cells.norm = std::max (cells.norm, pile[j]);
    }
}
} // namespace

CellPlaces placeCells (double freqHz, double q, double fs) noexcept
{
    CellPlaces places;
    // Half the band's bandwidth in octaves: the outer cells sit on the band edges f·2^(±h).
    const double h = std::asinh (1.0 / (2.0 * q)) / ln2;
    places.q = 4.0 * q > 40.0 ? 40.0 : (4.0 * q < 0.5 ? 0.5 : 4.0 * q);
    for (int k = 0; k < numCells; ++k)
    {
        double centre = std::exp2 (cellOffset (k) * h) * freqHz;
        if (centre > 0.45 * fs)
            centre = 0.45 * fs;
        else if (centre < 10.0)
            centre = 10.0;
        places.centre[k] = centre;
    }
    return places;
}

void startSpectralCells (SpectralCells& cells, double freqHz, double q, double sampleRate, bool engaged,
                         BellDesignBatch& peaks) noexcept
{
    if (movedFrom (freqHz, cells.lastFreq) || movedFrom (q, cells.lastQ) || sampleRate != cells.lastSampleRate)
        layOut (cells, freqHz, q, sampleRate);

    double sum = 0.0;
    bool held = false;
    for (int k = 0; k < numCells; ++k)
    {
        auto& c = cells.cell[k];
        if (cells.placeMoved[k] || c.gainDb != c.designedGainDb)
        {
            // The shape always belongs to the current centre, Q and rate (set by the layout).
            CellRunSink* sink = cells.runSink.targets != nullptr ? &cells.runSink : nullptr;
            peaks.addCell (c, c.shape, clampDesignGain (c.gainDb), sink, k);
            cells.placeMoved[k] = false;
            c.designedGainDb = c.gainDb;
        }
        sum += c.gainDb * cells.centreResponseDb[k];
        held = held || std::abs (c.gainDb) > 1e-7;
    }
    cells.gainSumDb = sum;
    cells.active = engaged || held;
}

void setCellPeakTargets (const BellDesignBatch& peaks) noexcept
{
#if QIV_SSE2_LANES && defined(__GNUC__)
    if (widestLaneWidth() == 4)  // AVX2 runs (looked up once)
    {
        setPairTargetsFourWide (peaks);
        return;
    }
#endif
    setCellPeakTargetsOneByOne (peaks);
}

void setCellPeakTargetsOneByOne (const BellDesignBatch& peaks) noexcept
{
    // Both channels always carry the same coefficients and ramp: one setTarget serves both.
    for (int i = 0; i < peaks.cells.count; ++i)
    {
        if (peaks.cellSink[i] != nullptr)
            setPairTargetInRun (peaks.cell[i]->peak, peaks.cells.designed (i), *peaks.cellSink[i], peaks.cellIndex[i]);
        else
            setPairTarget (peaks.cell[i]->peak, peaks.cells.designed (i));
    }
}

void updateSpectralCells (SpectralCells& cells, double freqHz, double q, double sampleRate, bool engaged) noexcept
{
    BellDesignBatch peaks;
    startSpectralCells (cells, freqHz, q, sampleRate, engaged, peaks);
    designBellBatch (peaks, 1);
    applyBellDesigns (peaks);
}

void tickSpectralCells (SpectralCells& cells, double d0, double d1, double& y0, double& y1,
                        const CellDynamics& dyn) noexcept
{
    const auto detectorInput = SamplePair::of (d0, d1);
    auto y = SamplePair::of (y0, y1);
    for (int k = 0; k < numCells; ++k)
    {
        auto& c = cells.cell[k];
        const auto u = tickStagePair (c.detector, detectorInput);
        c.envelope = averagePower (c.envelope, u.left(), u.right(), dyn.powerCoeff);

        using L = Lanes1;
        const L amount = dyn.engaged ? kneeAmountLanes (L { c.envelope }, L { dyn.thresholdPower },
                                                        L { dyn.thresholdPower * kneeTopRatio },
                                                        L { dyn.thresholdDb / kneeWidthDb })
                                     : L { 0.0 };
        const L target = L { dyn.rangeDb * c.weight / cells.norm } * amount;
        // Unlike a band's gain, a cell's snaps to 0, not to its target.
        c.gainDb = snapLanes (followGainLanes (L { c.gainDb }, target, L { dyn.attackCoeff }, L { dyn.releaseCoeff }),
                              L { 0.0 }).v;

        // Ticked either way so that the states stay continuous when the gain leaves 0.
        const auto p = tickStagePair (c.peak, y);
        if (c.gainDb != 0.0)
            y = p;
    }
    y0 = y.left();
    y1 = y.right();
}

void guardSpectralCells (SpectralCells& cells) noexcept
{
    // The 72 states are nearly always ordinary numbers, which the guard leaves as they are: a look
    // at all of them, with no store and no shuffle, finds whether any needs it first.
    if (! cellStatesNeedGuard<true> (cells))
        return;
    for (auto& c : cells.cell)
    {
        guardStagePair (c.detector);
        guardStagePair (c.peak);
    }
}

void guardCellDetectors (SpectralCells& cells) noexcept
{
    if (! cellStatesNeedGuard<false> (cells))
        return;
    for (auto& c : cells.cell)
        guardStagePair (c.detector);
}
} // namespace qiv
