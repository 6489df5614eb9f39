#include "MovingGains.h"
#include "BandPath.h"
#include "MovingGainsKernel.h"
#include "OnePole.h"

#include <cmath>
#include <cstring>

namespace qiv
{
namespace
{
bool restsOn (const SmoothedBiquad* pair) noexcept
{
    return pair[0].initialised && pair[1].initialised && pair[0].rampLeft == 0 && pair[1].rampLeft == 0;
}

bool sameBits (const BiquadCoeffs& x, const BiquadCoeffs& y) noexcept { return std::memcmp (&x, &y, sizeof x) == 0; }

/** The band's design leaves the stage as it is: it rests on its target (no setTarget comes), or
    setTarget with c, which comes at every design, would change nothing (a ramp that never runs,
    set again from the same coefficients). */
bool keeps (const SmoothedBiquad& stage, const BiquadCoeffs& c) noexcept
{
    if (stage.initialised && stage.rampLeft == 0)
        return true;
    auto again = stage;
    again.setTarget (c);
    return again.initialised == stage.initialised && again.rampLeft == stage.rampLeft
           && again.identity == stage.identity && sameBits (again.current, stage.current)
           && sameBits (again.target, stage.target) && sameBits (again.step, stage.step);
}

template <typename Fields>
BiquadCoeffs rowOf (const Fields& fields, int row) noexcept
{
    return { fields[0][row], fields[1][row], fields[2][row], fields[3][row], fields[4][row] };
}
} // namespace

bool glidesGainOnly (const BandState& b, const BandStep& step, const BandSettings& s, double controlSmoothing) noexcept
{
    // A dynamic Bell's detector runs beside: its gain offset enters each design as it does here.
    const bool plainBell = step.type == typeBell && step.route == routeStereo && step.bandActive
                           && step.detectorRuns == step.dynamicActive && ! step.traced && ! step.spectralActive
                           && ! step.auditioned && ! b.cells.active && s.type == b.type && s.route == b.route
                           && s.slope == b.slope && b.fade == 1.0 && b.crossfade >= 1.0 && b.sectionCount == 1
                           && (step.dynamicActive || b.dynamicGainDb == 0.0);
    // Frequency and Q at rest (their smoothing leaves them), so the design keeps its shape.
    const bool shapeAtRest = restsAt (b.lnFreq, b.lnFreqSetting, controlSmoothing)
                             && restsAt (b.lnQ, b.lnQSetting, controlSmoothing) && b.lnFreqEvaluated == b.lnFreq
                             && b.lnQEvaluated == b.lnQ && b.designValid && b.designedFreq == b.freqHz
                             && b.designedQ == b.qValue && b.shapeFreq == b.freqHz && b.shapeQ == b.qValue
                             && b.detectorDesignType == typeBell && b.detectorDesignFreq == b.freqHz
                             && b.detectorDesignQ == b.qValue;
    // The band's own step would then leave every stage but the main ones as it is; those neither
    // ramp nor tick here.
    bool othersKept = restsOn (b.second) && b.second[0].identity && b.second[1].identity
                      && b.second[0].statesArePositiveZero() && b.second[1].statesArePositiveZero();
    for (int c = 0; c < 2; ++c)
        othersKept = othersKept && keeps (b.detector[c], b.detectorDesign) && keeps (b.audition[c], b.detectorDesign);
    // A detector that runs ticks its stages: only one at rest is left alone by every design.
    const bool detectorKept = ! step.detectorRuns
                              || (restsOn (b.detector) && sameBits (b.detector[0].current, b.detector[1].current));
    return plainBell && shapeAtRest && othersKept && detectorKept && restsOn (b.main);
}

void takeMovingGains (MovingGains& m, const MovingSections& sec, const bool* taken, const float* gainSetting,
                      const bool* detecting) noexcept
{
    m.rows = (sec.count + 3) / 4 * 4;
    m.active = false;
    m.stepped = false;
    for (int i = 0; i < m.rows; ++i)
    {
        const bool take = i < sec.count && taken[i];
        m.active = m.active || take;
        m.taken[i] = take ? lanebits::maskOf (true) : 0.0;
        m.lastRamp[i] = -1.0;
        const BandState* b = take ? sec.band[i] : nullptr;
        // A row not taken designs a 0 dB Bell, so that no lane computes from garbage.
        m.gainDb[i] = m.gainBefore[i] = b != nullptr ? b->gainDb : 0.0;
        m.gainTarget[i] = b != nullptr ? (std::isfinite (gainSetting[i]) ? (double) gainSetting[i] : b->gainDb) : 0.0;
        m.designedGainDb[i] = b != nullptr ? b->designedGainDb : 0.0;
        m.dynamicGainDb[i] = 0.0;
        m.cosine[i] = b != nullptr ? b->shape.cosine : 1.0;
        m.alpha[i] = b != nullptr ? b->shape.alpha : 0.0;
        putCoeffs (m.current, i, b != nullptr ? b->main[0].current : BiquadCoeffs {});
    }
    m.detectors.active = false;
    if (detecting != nullptr && m.active)
    {
        bool detects[numBands];
        for (int i = 0; i < sec.count; ++i)
            detects[i] = taken[i] && detecting[i];
        takeMovingDetectors (m.detectors, sec, detects, m.dynamicGainDb);
    }
}

bool smoothMovingGains (MovingGains& m, double controlSmoothing, int laneWidth) noexcept
{
    if (laneWidth == 4)
        return smoothMovingGainQuads (m, controlSmoothing);
    if (laneWidth == 2)
        return smoothMovingGainLanes<Lanes2> (m, controlSmoothing);
    return smoothMovingGainLanes<Lanes1> (m, controlSmoothing);
}

void stepMovingGains (MovingGains& m, MovingSections& sec, int period, int laneWidth) noexcept
{
    m.stepped = true;
    if (laneWidth == 4)
        stepMovingGainQuads (m, sec, period);
    else if (laneWidth == 2)
        stepMovingGainLanes<Lanes2> (m, sec, period);
    else
        stepMovingGainLanes<Lanes1> (m, sec, period);
}

void returnMovingGains (MovingGains& m, const MovingSections& sec) noexcept
{
    returnMovingDetectors (m.detectors, sec, m.dynamicGainDb);
    for (int i = 0; i < sec.count && m.active; ++i)
    {
        if (lanebits::bitsOf (m.taken[i]) == 0)
            continue;
        auto& b = *sec.band[i];
        b.gainDb = m.gainDb[i];
        b.designedGainDb = m.designedGainDb[i];
        if (m.stepped)
            b.settled = b.gainDb == m.gainBefore[i];
        if (m.lastRamp[i] < 0.0)
            continue;  // no ramp started: the main stages are as they were
        // The last ramp, landed as recordMovingBand lands it.
        const auto& rec = sec.period[(int) m.lastRamp[i]];
        for (auto& stage : b.main)
        {
            stage.current = rowOf (m.current, i);
            stage.step = rowOf (rec.step, i);
            stage.target = rowOf (rec.target, i);
            stage.identity = isIdentity (stage.current);
        }
    }
    m.active = false;
}
} // namespace qiv
