#include "Sidechain.h"
#include "FilterDesign.h"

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

void runSidechain (EqEngine& e, const SidechainInput& sc, int offset, int length, double sampleSmoothing,
                   SubBlock& sb) noexcept
{
    const double mixTarget = sc.mix >= 0.0f ? (sc.mix > 1.0f ? 1.0 : (double) sc.mix) : 0.0;  // a NaN becomes 0
    for (int k = 0; k < length; ++k)
    {
        e.sidechainMix += (mixTarget - e.sidechainMix) * sampleSmoothing;
        sb.blend[k] = e.sidechainMix;

        double left, right;
        readHostSidechain (sc, offset + k, left, right);
        selectSource (sc.source, left, right);

        sb.internalDetector[k][0] = smoothedBiquadTick (e.sidechainFilter[0], sb.dry[k][0]);
        sb.internalDetector[k][1] = smoothedBiquadTick (e.sidechainFilter[1], sb.dry[k][1]);
        sb.externalDetector[k][0] = smoothedBiquadTick (e.sidechainFilter[2], left);
        sb.externalDetector[k][1] = smoothedBiquadTick (e.sidechainFilter[3], right);
    }
}
} // namespace qiv
