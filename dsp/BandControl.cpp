#include "BandPath.h"
#include "FilterDesign.h"
#include "OnePole.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qiv
{
namespace
{
constexpr double snapDistance = 1e-12;
constexpr double butterworthQ2 = 0.7071068;  // the detector filters of the shelves

bool sameBits (float x, float y) noexcept
{
    std::uint32_t a, b;
    std::memcpy (&a, &x, sizeof a);
    std::memcpy (&b, &y, sizeof b);
    return a == b;
}

void resetBandFilters (BandState& b) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        b.main[c].reset();
        b.second[c].reset();
    }
}

/** Builds a new structure, handing the old one to the crossfade when there is one. */
void rebuildStructure (BandState& b, const BandSettings& s) noexcept
{
    if (b.type >= 0)
    {
        for (int c = 0; c < 2; ++c)
        {
            b.oldMain[c] = b.main[c];
            b.oldSecond[c] = b.second[c];
            for (int j = 0; j < BandState::maxCutSections; ++j)
                b.oldCut[c][j] = b.cut[c][j];
        }
        b.oldSectionCount = b.sectionCount;
        b.oldIdle = b.idle;
        b.oldRoute = b.route;
        b.oldType = b.type;
        b.crossfade = 0.0;
    }
    resetBandFilters (b);
    for (auto& channel : b.cut)
        for (auto& stage : channel)
            stage.reset();
    b.route = s.route;
    b.type = s.type;
    b.slope = s.slope;
    b.designValid = false;
}

/** Frequency and Q glide in the log domain, gain in dB, with a 5 ms time constant per step.
    A setting that is not a finite number is ignored: one NaN would otherwise stick in the
    smoothed value and silence the band for good. */
void smoothBand (BandState& b, const BandSettings& s, const BlockContext& ctx) noexcept
{
    const double freqSetting = clampDesignFrequency (s.freq, ctx.sampleRate);
    if (freqSetting != b.freqSettingHz && std::isfinite (freqSetting))
    {
        b.freqSettingHz = freqSetting;
        b.lnFreqSetting = std::log (freqSetting);
    }
    const double qSetting = clampDesignQ (s.q);
    if (qSetting != b.qSetting && std::isfinite (qSetting))
    {
        b.qSetting = qSetting;
        b.lnQSetting = std::log (qSetting);
    }
    const double gainSetting = std::isfinite (s.gain) ? (double) s.gain : b.gainDb;

    b.lnFreq += (b.lnFreqSetting - b.lnFreq) * ctx.controlSmoothing;
    b.lnQ += (b.lnQSetting - b.lnQ) * ctx.controlSmoothing;
    b.gainDb = smoothTowards (b.gainDb, gainSetting, ctx.controlSmoothing, snapDistance);

    if (b.lnFreq != b.lnFreqEvaluated)
    {
        b.lnFreqEvaluated = b.lnFreq;
        b.freqHz = std::exp (b.lnFreq);
    }
    if (b.lnQ != b.lnQEvaluated)
    {
        b.lnQEvaluated = b.lnQ;
        b.qValue = std::exp (b.lnQ);
    }
}

/** True when setTarget with the coefficients last given to the stage would change nothing. */
bool restsOnTarget (const SmoothedBiquad& stage) noexcept
{
    return stage.initialised && stage.rampLeft == 0;
}

/** Designs every filter of the band and sets them as the stages' targets (they ramp there); a
    Bell's band filter is left to the batch of the control step. */
void designBand (BandState& b, int type, double f, double q, double g, double fs, BellDesignBatch& bells) noexcept
{
    const bool tilt = type == typeTiltShelf;
    // A dynamic band redesigns at every control step with only its gain moved: keep the
    // trigonometry of its frequency and Q (the same coefficients as the full design).
    if (f != b.shapeFreq || q != b.shapeQ)
    {
        b.shapeFreq = f;
        b.shapeQ = q;
        b.shape = biquadShape (f, q, fs);
    }
    const bool batched = type == typeBell;
    if (batched)
        bells.add (b, b.shape, clampDesignGain (g));
    const auto bandFilter = batched ? BiquadCoeffs {}
                                    : designBiquad (tilt ? typeLowShelf : type, b.shape, tilt ? -g * 0.5 : g);
    const auto secondFilter = tilt ? designBiquad (typeHighShelf, b.shape, g * 0.5) : BiquadCoeffs {};

    const bool detectorMoved = type != b.detectorDesignType || f != b.detectorDesignFreq || q != b.detectorDesignQ;
    if (detectorMoved)
    {
        b.detectorDesignType = type;
        b.detectorDesignFreq = f;
        b.detectorDesignQ = q;
        if (type == typeLowShelf)
            b.detectorDesign = designBiquad (typeHighCut, f, butterworthQ2, 0.0, fs);
        else if (type == typeHighShelf)
            b.detectorDesign = designBiquad (typeLowCut, f, butterworthQ2, 0.0, fs);
        else if (! tilt)
            b.detectorDesign = designBiquad (typeBandPass, b.shape, 0.0);  // the band's own f and Q
        else
            b.detectorDesign = BiquadCoeffs {};
    }
    const auto& detectorFilter = b.detectorDesign;

    // A dynamic band redesigns at nearly every control step with only its gain moved, so the
    // stages whose coefficients cannot have moved skip setTarget where it would do nothing: a
    // stage at rest keeps current == its last target, and a reset one is not initialised.
    for (int c = 0; c < 2; ++c)
    {
        if (! batched)
            b.main[c].setTarget (bandFilter);
        if (tilt || ! restsOnTarget (b.second[c]) || ! b.second[c].identity)
            b.second[c].setTarget (secondFilter);
        if (detectorMoved || ! restsOnTarget (b.detector[c]))
            b.detector[c].setTarget (detectorFilter);
        if (detectorMoved || ! restsOnTarget (b.audition[c]))
            b.audition[c].setTarget (detectorFilter);
    }

    // Other types keep a one-section default cascade, which they never run.
    b.sectionCount = 1;
    if (isCutType (type))
    {
        const auto cascade = designCutCascade (type, b.slope, f, q, fs);
        b.sectionCount = cascade.sectionCount;
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < cascade.sectionCount; ++j)
                b.cut[c][j].setTarget (cascade.sections[j]);
    }
}

bool rampRunning (const BandState& b, int type) noexcept
{
    if (isCutType (type))
    {
        for (int j = 0; j < b.sectionCount; ++j)
            if (b.cut[0][j].rampLeft > 0)
                return true;
        return false;
    }
    return b.main[0].rampLeft > 0 || b.second[0].rampLeft > 0;
}

bool hasActiveStage (const BandState& b, int type) noexcept
{
    if (isCutType (type))
    {
        for (int j = 0; j < b.sectionCount; ++j)
            if (! b.cut[0][j].passesThrough() || ! b.cut[1][j].passesThrough())
                return true;
        return false;
    }
    return ! b.main[0].passesThrough() || ! b.main[1].passesThrough() || ! b.second[0].passesThrough()
           || ! b.second[1].passesThrough();
}
} // namespace

bool startControl (BandState& b, const BandSettings& s, int bandIndex, bool controlStep, const BlockContext& ctx,
                   BandStep& step, BellDesignBatch& bells) noexcept
{
    step = BandStep {};
    step.bandActive = s.enabled && ! s.bypass;

    if (! step.bandActive && b.fade < snapDistance)
    {
        b.fade = 0.0;
        b.envelope = 0.0;
        b.dynamicGainDb = 0.0;
        step.path = BandStep::skipped;
        return false;
    }

    // A change that arrives during a crossfade waits until the crossfade has ended.
    bool rebuilt = false;
    if (controlStep && (s.route != b.route || s.type != b.type || s.slope != b.slope) && (b.type < 0 || b.crossfade >= 1.0))
    {
        rebuildStructure (b, s);
        rebuilt = true;
    }

    step.route = b.route != -1 ? b.route : s.route;
    step.type = b.type != -1 ? b.type : s.type;
    step.spectralActive = s.spectral && step.type == typeBell && ! ctx.linearActive;
    step.dynamicActive = s.dynamic && ! step.spectralActive && typeFollowsDetector (step.type) && ! ctx.linearActive;

    step.traced = ctx.editorShowing && bandIndex == ctx.selectedBand;
    step.auditioned = bandIndex == ctx.auditionBand && step.bandActive;
    step.detectorRuns = step.dynamicActive || step.spectralActive || bandIndex == ctx.auditionBand || step.traced;
    if (! step.detectorRuns)
        b.dynamicGainDb = 0.0;

    if (controlStep)
    {
        // Smoothing is a fixed function of the settings and the smoothed values: when the last
        // step left the values as they were and the settings are bit for bit the same, this one
        // would too.
        if (b.settled && sameBits (s.freq, b.smoothedFreq) && sameBits (s.q, b.smoothedQ) && sameBits (s.gain, b.smoothedGain))
            b.settled = ! rebuilt;
        else
        {
            const double lnFreqBefore = b.lnFreq, lnQBefore = b.lnQ, gainBefore = b.gainDb;
            smoothBand (b, s, ctx);
            b.settled = ! rebuilt && b.lnFreq == lnFreqBefore && b.lnQ == lnQBefore && b.gainDb == gainBefore;
            b.smoothedFreq = s.freq;
            b.smoothedQ = s.q;
            b.smoothedGain = s.gain;
        }
        const double f = b.freqHz;
        const double q = b.qValue;
        // The cells' peaks join the step's batch of Bell designs.
        if (step.spectralActive || b.cells.active)
            startSpectralCells (b.cells, f, q, ctx.sampleRate, step.spectralActive && step.bandActive, bells);
        const double g = b.gainDb + (step.dynamicActive ? b.dynamicGainDb : 0.0);
        if (! (b.designValid && f == b.designedFreq && q == b.designedQ && g == b.designedGainDb))
        {
            b.designedFreq = f;
            b.designedQ = q;
            b.designedGainDb = g;
            b.designValid = true;
            designBand (b, step.type, f, q, g, ctx.sampleRate, bells);
        }
    }
    return true;
}

void finishControl (BandState& b, BandStep& step) noexcept
{
    // The detector runs for dynamic and spectral bands, the auditioned band and the band the
    // editor shows; all of those need the per-sample path.
    const bool detectorOrAudition = step.detectorRuns || b.cells.active;
    const double fadeTarget = step.bandActive ? 1.0 : 0.0;
    const bool fading = b.crossfade < 1.0 || b.fade != fadeTarget || fadeTarget != 1.0;
    if (detectorOrAudition || fading)
    {
        step.path = BandStep::detailed;
        step.atRest = ! fading && ! rampRunning (b, step.type);
        return;
    }

    step.atRest = true;
    if (typeCanIdle (step.type) && b.gainDb == 0.0)
    {
        if (! b.idle)
            resetBandFilters (b);
        b.idle = true;
        step.path = BandStep::passThrough;
        return;
    }

    if (rampRunning (b, step.type))
    {
        step.path = BandStep::detailed;
        step.atRest = false;
        return;
    }

    // Mid and side coding without a filter still rounds, so such a band takes the exact path.
    const bool stereo = step.route != routeMid && step.route != routeSide;
    if (! stereo && ! hasActiveStage (b, step.type))
    {
        step.path = BandStep::detailed;
        return;
    }

    b.idle = false;
    step.path = BandStep::packed;
}
} // namespace qiv
