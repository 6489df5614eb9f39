// A host block through the engine: its start, then its samples in the longest pieces the
// block's plan allows (the rest of the block under a packed-only plan, moving runs of many
// control periods, else sub-blocks of at most one period), then the meters.

#include "BlockInput.h"
#include "BlockMeters.h"
#include "BlockStart.h"
#include "EqEngine.h"
#include "MovingRun.h"
#include "OnePole.h"
#include "OutputStage.h"
#include "PackedBands.h"
#include "PackedOnlyRun.h"
#include "Sidechain.h"
#include "SubBlockBands.h"

#include <algorithm>

namespace qiv
{
namespace
{
// Splits the block into pieces. A packed-only plan takes the whole rest in one call. An active
// plan at a period start with enough samples left takes a moving run. Otherwise a sub-block runs
// up to the next control step.
template <typename Sample>
void processBlock (EqEngine& e, Sample* const* channels, int numChannels, int numSamples, const BandSnapshot& settings,
                   bool bypass, int character, const SidechainInput* sidechainRecord, LinearEngine* linear,
                   bool linearActive) noexcept
{
    // Empty blocks change no state: the control counter stays put and no meters are written.
    if (numChannels < 1 || numSamples < 1)
        return;
    // Only the first two channels reach the input and output stages.
    const int nc = std::min (numChannels, 2);

    // Without a host record a default SidechainInput is used, so the code below always reads a
    // reference.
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
        // Whether an audition is held comes from the raw band, but the band indexed is
        // ctx.auditionBand, checked against numBands before settings is read.
        const int held = ctx.rawAuditionBand;
        const bool exists = held >= 0 && ctx.auditionBand < numBands;
        out.auditionAllowed = exists && settings[(size_t) ctx.auditionBand].enabled
                              && ! settings[(size_t) ctx.auditionBand].bypass && ! bypass;
    }
    double peak[2] = { 0.0, 0.0 };

    auto& plan = e.plan;
    // An active plan is kept only while it is lasting and still matches settings; otherwise its
    // packed states are written back before per-band processing takes over.
    if (plan.active && ! (plan.lasting && planHolds (plan, settings, ctx)))
    {
        e.packed.writeBack();
        plan.active = false;
    }

    SubBlock& sb = e.subBlock;
    for (auto& use : sb.cellUse)  // no cell band's control of an earlier block is left to take
        use.ready = false;
    // Set by runMovingRun; once set, the rest of this block goes through sub-blocks.
    bool movingBroken = false;
    for (int offset = 0; offset < numSamples;)
    {
        if (plan.active && packedOnly (plan))
        {
            runPackedOnly (e, ctx, out, sidechain, channels, nc, offset, numSamples - offset, peak, sb);
            break;
        }
        // Moving runs start only at a control step. If the counter is partway through a period, a
        // sub-block first finishes that period.
        if (plan.active && ! movingBroken && e.samplesToControl == controlInterval
            && numSamples - offset >= minimumMovingRun)
        {
            offset += runMovingRun (e, settings, ctx, out, sidechain, channels, nc, offset, numSamples - offset, peak,
                                    sb, movingBroken);
            continue;
        }
        // A sub-block ends at the block's end or the period's end, whichever comes first. With 100
        // samples left and a counter of 30, length is 30, and both controlStep and
        // endsControlPeriod depend on that counter.
        const int length = std::min (numSamples - offset, (int) e.samplesToControl);
        const bool controlStep = e.samplesToControl == controlInterval;
        const bool endsControlPeriod = e.samplesToControl == length;

        // Cleared for this sub-block's length before the bands run; the trace is cleared only
        // while the editor shows.
        std::fill (&sb.audition[0][0], &sb.audition[0][0] + 2 * length, 0.0);
        if (ctx.editorShowing)
            std::fill (&sb.trace[0][0], &sb.trace[0][0] + 2 * length, 0.0);
        readInput (channels, nc, offset, length, sb.dry, sb.run, peak);

        if (controlStep)
            updateSidechainFilter (e, sidechain, ctx.controlSmoothing);
        runSidechain (e, sidechain, offset, length, ctx.sampleSmoothing, sb.dry, sb);

        if (plan.active)
            replayBands (e, settings, ctx, sb, length, controlStep, endsControlPeriod, plan);
        else
            runBands (e, settings, ctx, sb, length, controlStep, endsControlPeriod, plan);

        runOutputStage (e, ctx, out, channels, nc, offset, length, OutputSignals { sb.dry, sb.run, sb.audition, sb.trace });

        // A counter of 30 minus a length of 30 gives 0, which resets to controlInterval so the
        // next piece takes a control step.
        e.samplesToControl -= length;
        if (e.samplesToControl == 0)
            e.samplesToControl = controlInterval;
        offset += length;
    }

    // The audition signal stays computed until its mix has faded out (the output stage cuts it).
    if (ctx.rawAuditionBand < 0 && e.auditionMix < auditionMixFloor)
    {
        e.auditionMix = 0.0;
        e.lastAuditionBand = -1;
    }
    writeMeters (e, settings, bypass, peak);
}
} // namespace

// Float and double blocks share the same processBlock template.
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
