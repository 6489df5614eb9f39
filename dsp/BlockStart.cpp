#include "BlockStart.h"
#include "WideLanes.h"
#include "Dynamics.h"
#include "OnePole.h"

#include <algorithm>

namespace qiv
{
namespace
{
/** A setting that is not a number acts as its default. */
float orDefault (float value, float fallback) noexcept { return value == value ? value : fallback; }
} // namespace

BlockContext startBlock (EqEngine& e, bool bypass, bool linearActive, const SidechainInput& sidechain) noexcept
{
    BlockContext ctx;
    const double fs = e.sampleRate;
    ctx.sampleRate = fs;
    ctx.detectorPowerCoeff = detectorPowerCoefficient (fs);
    ctx.sidechainMode = sidechain.mode;
    ctx.sidechainSource = sidechain.source;
    ctx.sampleSmoothing = onePoleCoefficient (0.005, fs);
    ctx.controlSmoothing = onePoleCoefficient (0.005, fs / controlInterval);
    ctx.crossfadeStep = 1.0 / (0.01 * fs);
    ctx.bypass = bypass;
    ctx.linearActive = linearActive;
    ctx.laneWidth = e.laneWidth;
    // A narrower width set on the engine (the tests compare every width) holds for the cells too.
    ctx.cellLaneWidth = e.laneWidth == widestLaneWidth() ? e.cellLaneWidth : e.laneWidth;

    ctx.selectedBand = std::clamp (e.selectedBand.load (std::memory_order_relaxed), 0, numBands - 1);
    ctx.editorShowing = e.editorShowing.load (std::memory_order_relaxed);

    // While the button is held the raw band is heard; afterwards the last one keeps sounding
    // while its mix fades, or the selected band when the editor shows.
    const int raw = e.auditionBand.load (std::memory_order_relaxed);
    ctx.rawAuditionBand = raw;
    if (raw >= 0)
    {
        ctx.auditionBand = raw;
        if (raw < numBands)
            e.lastAuditionBand = raw;
    }
    else
        ctx.auditionBand = ctx.editorShowing ? ctx.selectedBand : e.lastAuditionBand;
    return ctx;
}

void prepareDynamics (EqEngine& e, const BandSnapshot& settings) noexcept
{
    const BandSettings defaults;
    for (int b = 0; b < numBands; ++b)
    {
        auto& band = e.bands[b];
        const auto& s = settings[(size_t) b];
        // A NaN setting never compares equal, so it is simply recomputed every block.
        if (band.dynamicsRate == e.sampleRate && band.dynamicsThreshold == s.threshold && band.dynamicsRange == s.range
            && band.dynamicsAttack == s.attack && band.dynamicsRelease == s.release)
            continue;
        const float threshold = orDefault (s.threshold, defaults.threshold);
        band.thresholdDb = threshold;
        band.rangeDb = clampDesignGain (orDefault (s.range, defaults.range));
        band.thresholdPower = thresholdPowerOf (threshold);
        band.attackCoeff = attackCoefficient (orDefault (s.attack, defaults.attack), e.sampleRate);
        band.releaseCoeff = releaseCoefficient (orDefault (s.release, defaults.release), e.sampleRate);
        band.dynamicsThreshold = s.threshold;
        band.dynamicsRange = s.range;
        band.dynamicsAttack = s.attack;
        band.dynamicsRelease = s.release;
        band.dynamicsRate = e.sampleRate;
    }
}
} // namespace qiv
