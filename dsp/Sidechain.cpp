#include "Sidechain.h"
#include "FilterDesign.h"
#include "OnePole.h"

#include <algorithm>
#include <cmath>

namespace qiv
{
namespace
{
constexpr double sidechainFilterQ = 0.7071068;

enum SidechainFilterKind
{
    filterOff = 0,
    filterHighPass = 1,
    filterLowPass = 2
    // anything else: band-pass
};

double finiteOrZero (double x) noexcept { return std::isfinite (x) ? x : 0.0; }

/** Host sidechain sample k: the block's precision is whichever pointers are set; a missing
    right channel repeats the left one. */
void readHostSidechain (const SidechainInput& sc, int index, double& left, double& right) noexcept
{
    left = right = 0.0;
    if (! sc.present)
        return;
    if (sc.doubleLeft != nullptr)
        left = sc.doubleLeft[index];
    else if (sc.floatLeft != nullptr)
        left = (double) sc.floatLeft[index];
    if (sc.doubleRight != nullptr)
        right = sc.doubleRight[index];
    else if (sc.floatRight != nullptr)
        right = (double) sc.floatRight[index];
    else
        right = left;
    left = finiteOrZero (left);
    right = finiteOrZero (right);
}

void selectSource (int source, double& left, double& right) noexcept
{
    switch (source)
    {
        case sourceLeft: right = left; break;
        case sourceRight: left = right; break;
        case sourceMid: left = right = (left + right) * 0.5; break;
        case sourceSide: left = right = (left - right) * 0.5; break;
        default: break;  // Host stereo
    }
}
} // namespace

void updateSidechainFilter (EqEngine& e, const SidechainInput& sc, double controlSmoothing) noexcept
{
    const double fs = e.sampleRate;
    const double f = (double) sc.frequency;
    const double target = f >= 10.0 ? (f > 0.45 * fs ? 0.45 * fs : f) : 10.0;  // a NaN becomes 10 Hz

    // The same filter at a settled frequency, every stage on its last design with no ramp left:
    // the design would come out as before and every stage would keep it.
    if (sc.filter == e.sidechainFilterType && restsAt (e.sidechainFreq, target, controlSmoothing))
    {
        bool holding = true;
        for (const auto& stage : e.sidechainFilter)
            holding = holding && stage.initialised && stage.rampLeft == 0;
        if (holding)
            return;
    }
    e.sidechainFreq += (target - e.sidechainFreq) * controlSmoothing;

    if (sc.filter != e.sidechainFilterType)
    {
        for (auto& stage : e.sidechainFilter)
            stage.reset();
        e.sidechainFilterType = sc.filter;
    }

    BiquadCoeffs c;
    if (sc.filter == filterHighPass)
        c = designBiquad (typeLowCut, e.sidechainFreq, sidechainFilterQ, 0.0, fs);
    else if (sc.filter == filterLowPass)
        c = designBiquad (typeHighCut, e.sidechainFreq, sidechainFilterQ, 0.0, fs);
    else if (sc.filter != filterOff)
        c = designBiquad (typeBandPass, e.sidechainFreq, sidechainFilterQ, 0.0, fs);

    for (auto& stage : e.sidechainFilter)
        stage.setTarget (c);
}

namespace
{
/** What length ticks of silence do to a stage whose states are +0: the output and the states
    stay +0 (b0·0 + 0 is +0 for any finite b0, a state that rounds to −0 is flushed to +0, and a
    non-finite coefficient yields 0 and clears the states), so only the ramp moves on. */
void advanceOverSilence (SmoothedBiquad& stage, int length) noexcept
{
    for (int k = 0; k < length && ! stage.passesThrough() && stage.rampLeft > 0; ++k)
        stage.stepRamp();
}

/** Two stages over a run of channel pairs, each channel on its own; out may alias nothing. */
void filterPair (SmoothedBiquad* stages, const double (*in)[2], double (*out)[2], int length) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        auto& stage = stages[c];
        if (stage.passesThrough())
        {
            for (int k = 0; k < length; ++k)
                out[k][c] = in[k][c];
            continue;
        }
        for (int k = 0; k < length; ++k)
            out[k][c] = smoothedBiquadTick (stage, in[k][c]);
    }
}

double mixTargetOf (const SidechainInput& sc) noexcept
{
    return sc.mix >= 0.0f ? (sc.mix > 1.0f ? 1.0 : (double) sc.mix) : 0.0;  // a NaN becomes 0
}
} // namespace

bool sidechainAtRest (const EqEngine& e, const SidechainInput& sc, double sampleSmoothing) noexcept
{
    for (const auto& stage : e.sidechainFilter)
        if (! stage.passesThrough())
            return false;
    return restsAt (e.sidechainMix, mixTargetOf (sc), sampleSmoothing);
}

void runSidechain (EqEngine& e, const SidechainInput& sc, int offset, int length, double sampleSmoothing,
                   const double (*dry)[2], SubBlock& sb) noexcept
{
    const double mixTarget = mixTargetOf (sc);
    if (restsAt (e.sidechainMix, mixTarget, sampleSmoothing))
        std::fill (sb.blend, sb.blend + length, e.sidechainMix);
    else
        for (int k = 0; k < length; ++k)
        {
            e.sidechainMix += (mixTarget - e.sidechainMix) * sampleSmoothing;
            sb.blend[k] = e.sidechainMix;
        }

    // The block input's pair: its stages pass it through unless a filter is set.
    filterPair (e.sidechainFilter, dry, sb.internalDetector, length);

    // The host's pair. Without a host sidechain it is silence, which leaves silent stages silent.
    SmoothedBiquad* external = e.sidechainFilter + 2;
    if (! sc.present && external[0].statesArePositiveZero() && external[1].statesArePositiveZero())
    {
        advanceOverSilence (external[0], length);
        advanceOverSilence (external[1], length);
        std::fill (&sb.externalDetector[0][0], &sb.externalDetector[0][0] + 2 * length, 0.0);
        return;
    }
    double host[SubBlock::capacity][2];
    for (int k = 0; k < length; ++k)
    {
        readHostSidechain (sc, offset + k, host[k][0], host[k][1]);
        selectSource (sc.source, host[k][0], host[k][1]);
    }
    filterPair (external, host, sb.externalDetector, length);
}
} // namespace qiv
