#include "BandPath.h"
#include "EqEngine.h"
#include "OnePole.h"
#include "PackedBands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qiv
{
namespace
{
BlockContext startBlock (EqEngine& e, bool bypass, bool linearActive) noexcept
{
    BlockContext ctx;
    const double fs = e.sampleRate;
    ctx.sampleRate = fs;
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

template <typename Sample>
void readInput (Sample* const* channels, int numChannels, int offset, int length, SubBlock& sb) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        const Sample* src = channels[c < numChannels ? c : 0] + offset;
        for (int k = 0; k < length; ++k)
        {
            const double x = (double) src[k];
            const double clean = std::isfinite (x) ? x : 0.0;
            sb.dry[k][c] = clean;
            sb.run[k][c] = clean;
        }
    }
}

/** The only place that writes the host buffer: bypass takes the dry signal untested, anything
    else that is not finite in the buffer's own type is written as silence. */
template <typename Sample>
void writeOutput (EqEngine& e, const BlockContext& ctx, Sample* const* channels, int numChannels, int offset, int length,
                  const SubBlock& sb) noexcept
{
    for (int k = 0; k < length; ++k)
    {
        Sample out[2];
        for (int c = 0; c < 2; ++c)
        {
            if (ctx.bypass)
                out[c] = (Sample) sb.dry[k][c];
            else
            {
                const Sample y = (Sample) sb.run[k][c];
                out[c] = std::isfinite (y) ? y : Sample (0);
            }
        }
        channels[0][offset + k] = out[0];
        if (numChannels > 1)
            channels[1][offset + k] = out[1];

        if (ctx.editorShowing)
        {
            AnalyserFrame frame;
            frame.pre[0] = (float) sb.dry[k][0];
            frame.pre[1] = (float) sb.dry[k][1];
            frame.post[0] = (float) out[0];
            frame.post[1] = (float) out[1];
            frame.sc[0] = (float) sb.trace[k][0];
            frame.sc[1] = (float) sb.trace[k][1];
            e.analyser.push (frame);
        }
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
                   bool bypass, const SidechainInput* sidechain, bool linearActive) noexcept
{
    if (numChannels < 1 || numSamples < 1)
        return;
    const int nc = std::min (numChannels, 2);

    const auto ctx = startBlock (e, bypass, linearActive);
    e.sidechainPresent.store (sidechain != nullptr && sidechain->present, std::memory_order_relaxed);

    SubBlock sb;
    bool steady = false;
    for (int offset = 0; offset < numSamples;)
    {
        const int length = std::min (numSamples - offset, (int) e.samplesToControl);
        const bool controlStep = e.samplesToControl == controlInterval;
        const bool endsControlPeriod = e.samplesToControl == length;

        std::memset (sb.audition, 0, sizeof (sb.audition));
        std::memset (sb.trace, 0, sizeof (sb.trace));
        readInput (channels, nc, offset, length, sb);

        if (steady)
        {
            // Every control step of this block would change nothing: filter only.
            e.packed.filter (sb.run, length);
            if (endsControlPeriod)
                e.packed.guardStates();
        }
        else
            steady = runBands (e, settings, ctx, sb, length, controlStep, endsControlPeriod);

        writeOutput (e, ctx, channels, nc, offset, length, sb);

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
}
} // namespace

void processCore (EqEngine& engine, float* const* channels, int numChannels, int numSamples, const BandSnapshot& bands,
                  bool bypass, int, const SidechainInput* sidechain, LinearEngine*, bool linearActive) noexcept
{
    processBlock (engine, channels, numChannels, numSamples, bands, bypass, sidechain, linearActive);
}

void processCore (EqEngine& engine, double* const* channels, int numChannels, int numSamples, const BandSnapshot& bands,
                  bool bypass, int, const SidechainInput* sidechain, LinearEngine*, bool linearActive) noexcept
{
    processBlock (engine, channels, numChannels, numSamples, bands, bypass, sidechain, linearActive);
}
} // namespace qiv
