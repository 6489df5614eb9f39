#include "BandPath.h"
#include "Dynamics.h"
#include "EqEngine.h"
#include "OnePole.h"
#include "OutputStage.h"
#include "PackedBands.h"
#include "Sidechain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qiv
{
namespace
{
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

/** The per-band values of the gain computer, recomputed every block from the settings. */
void prepareDynamics (EqEngine& e, const BandSnapshot& settings) noexcept
{
    for (int b = 0; b < numBands; ++b)
    {
        auto& band = e.bands[b];
        const auto& s = settings[(size_t) b];
        band.thresholdPower = thresholdPowerOf (s.threshold);
        band.attackCoeff = attackCoefficient (s.attack, e.sampleRate);
        band.releaseCoeff = releaseCoefficient (s.release, e.sampleRate);
    }
}

template <typename Sample>
void readInput (Sample* const* channels, int numChannels, int offset, int length, SubBlock& sb, double* peak) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        const Sample* src = channels[c < numChannels ? c : 0] + offset;
        for (int k = 0; k < length; ++k)
        {
            const double x = (double) src[k];
            peak[c] = peakWith (peak[c], x);
            const double clean = std::isfinite (x) ? x : 0.0;
            sb.dry[k][c] = clean;
            sb.run[k][c] = clean;
        }
    }
}

/** Written once per block, every element for every band, enabled or not. */
void writeMeters (EqEngine& e, const BandSnapshot& settings, bool bypass, const double* peak) noexcept
{
    auto& m = e.meters;
    m.inputPeak[0].store (meterPeak (peak[0]), std::memory_order_relaxed);
    m.inputPeak[1].store (meterPeak (peak[1]), std::memory_order_relaxed);
    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = e.bands[b];
        for (int k = 0; k < numCells; ++k)
            m.cellGainDb[b][k].store ((float) band.cells.cell[k].gainDb, std::memory_order_relaxed);
        const double live = settings[(size_t) b].spectral ? band.cells.gainSumDb : band.dynamicGainDb;
        m.bandGainDb[b].store (bypass ? 0.0f : (float) (live * band.fade), std::memory_order_relaxed);
        m.detectorDb[b].store ((float) (10.0 * std::log10 (std::max (band.envelope, 1e-12))), std::memory_order_relaxed);
    }
}

/** The 32 bands in series over one sub-block. Returns true when the rest of the block may
    reuse the packed list as it stands: the bands ran their control step with this block's
    settings, none of them moved, and all are static. The list then keeps their states. */
bool runBands (EqEngine& e, const BandSnapshot& settings, const BlockContext& ctx, SubBlock& sb, int length,
               bool controlStep, bool guardStates) noexcept
{
    auto& packed = e.packed;
    bool steady = controlStep;

    auto flushPacked = [&] {
        packed.filter (sb.run, length);
        if (guardStates)
            packed.guardStates();
        packed.writeBack();
    };

    for (int b = 0; b < numBands; ++b)
    {
        auto& band = e.bands[b];
        const auto& s = settings[(size_t) b];
        if (! (s.enabled && ! s.bypass) && band.fade < 1e-12)
        {
            band.fade = 0.0;  // faded out: not processed at all
            band.envelope = 0.0;
            band.dynamicGainDb = 0.0;
            continue;
        }
        const auto step = controlBand (band, s, b, controlStep, ctx);

        if (step.path == BandStep::packed)
        {
            steady = steady && band.settled;
            if (! packed.add (band, step.route, step.type))
            {
                steady = false;
                flushPacked();
                packed.add (band, step.route, step.type);
            }
            continue;
        }
        if (step.path == BandStep::passThrough)
        {
            steady = steady && band.settled;
            continue;
        }

        // Bands act in series: everything before this band must have filtered the pair first.
        steady = false;
        flushPacked();
        runBandDetailed (band, s, step, sb, length, ctx);
        if (guardStates)
            guardBandStages (band, step);
    }

    packed.filter (sb.run, length);
    if (guardStates)
        packed.guardStates();
    if (! steady)
        packed.writeBack();
    return steady;
}

template <typename Sample>
void processBlock (EqEngine& e, Sample* const* channels, int numChannels, int numSamples, const BandSnapshot& settings,
                   bool bypass, int character, const SidechainInput* sidechainRecord, LinearEngine* linear,
                   bool linearActive) noexcept
{
    if (numChannels < 1 || numSamples < 1)
        return;
    const int nc = std::min (numChannels, 2);

    const SidechainInput noSidechain;
    const auto& sidechain = sidechainRecord != nullptr ? *sidechainRecord : noSidechain;
    const auto ctx = startBlock (e, bypass, linearActive, sidechain);
    e.sidechainPresent.store (sidechain.present, std::memory_order_relaxed);
    prepareDynamics (e, settings);

    OutputContext out;
    out.smoothing = onePoleCoefficient (0.008, ctx.sampleRate);
    out.character = characterTargets (character);
    out.linear = linear;
    {
        const int held = ctx.rawAuditionBand;
        const bool exists = held >= 0 && ctx.auditionBand < numBands;
        out.auditionAllowed = exists && settings[(size_t) ctx.auditionBand].enabled
                              && ! settings[(size_t) ctx.auditionBand].bypass && ! bypass;
    }
    double peak[2] = { 0.0, 0.0 };

    SubBlock sb;
    bool steady = false;
    for (int offset = 0; offset < numSamples;)
    {
        const int length = std::min (numSamples - offset, (int) e.samplesToControl);
        const bool controlStep = e.samplesToControl == controlInterval;
        const bool endsControlPeriod = e.samplesToControl == length;

        std::memset (sb.audition, 0, sizeof (sb.audition));
        std::memset (sb.trace, 0, sizeof (sb.trace));
        readInput (channels, nc, offset, length, sb, peak);

        if (controlStep)
            updateSidechainFilter (e, sidechain, ctx.controlSmoothing);
        runSidechain (e, sidechain, offset, length, ctx.sampleSmoothing, sb);

        if (steady)
        {
            // Every control step of this block would change nothing: filter only.
            e.packed.filter (sb.run, length);
            if (endsControlPeriod)
                e.packed.guardStates();
        }
        else
            steady = runBands (e, settings, ctx, sb, length, controlStep, endsControlPeriod);

        runOutputStage (e, ctx, out, channels, nc, offset, length, sb);

        e.samplesToControl -= length;
        if (e.samplesToControl == 0)
            e.samplesToControl = controlInterval;
        offset += length;
    }
    if (steady)
        e.packed.writeBack();

    // The audition signal stays computed until its mix has faded out.
    if (ctx.rawAuditionBand < 0 && e.auditionMix < 1e-7)
    {
        e.auditionMix = 0.0;
        e.lastAuditionBand = -1;
    }
    writeMeters (e, settings, bypass, peak);
}
} // namespace

void processCore (EqEngine& engine, float* const* channels, int numChannels, int numSamples, const BandSnapshot& bands,
                  bool bypass, int character, const SidechainInput* sidechain, LinearEngine* linear,
                  bool linearActive) noexcept
{
    processBlock (engine, channels, numChannels, numSamples, bands, bypass, character, sidechain, linear, linearActive);
}

void processCore (EqEngine& engine, double* const* channels, int numChannels, int numSamples, const BandSnapshot& bands,
                  bool bypass, int character, const SidechainInput* sidechain, LinearEngine* linear,
                  bool linearActive) noexcept
{
    processBlock (engine, channels, numChannels, numSamples, bands, bypass, character, sidechain, linear, linearActive);
}
} // namespace qiv
