#pragma once

#include "BandPath.h"
#include "SidechainInput.h"

namespace qiv
{
/** Sidechain source choices, as "sc_source" stores them. */
enum SidechainSource : std::int32_t
{
    sourceHostStereo = 0,
    sourceLeft = 1,
    sourceRight = 2,
    sourceMid = 3,
    sourceSide = 4
};

/** Sidechain modes, as "sc_mode" stores them. */
enum SidechainMode : std::int32_t
{
    sidechainInternal = 0,
    sidechainOff = 1,
    sidechainExternal = 2
};

/** Control step: glides the shared detector pre-filter's frequency (linear in Hz, 5 ms),
    rebuilds its four stages when the filter kind changed (they then jump to the new design)
    and otherwise ramps them to the design at the new frequency. */
void updateSidechainFilter (EqEngine& engine, const SidechainInput& sidechain, double controlSmoothing) noexcept;

/** Every sample of a sub-block: the smoothed external blend, the host sidechain (mono feeds both
    sides; non-finite samples as 0) with its source selection, and both detector pairs through
    the pre-filter: the block input (dry) into internalDetector, the host sidechain into
    externalDetector. */
void runSidechain (EqEngine& engine, const SidechainInput& sidechain, int offset, int length, double sampleSmoothing,
                   const double (*dry)[2], SubBlock& buffers) noexcept;

/** runSidechain over the next samples would change no state, only write its outputs: the blend
    rests on its target and all four filter stages pass their input through. */
bool sidechainAtRest (const EqEngine& engine, const SidechainInput& sidechain, double sampleSmoothing) noexcept;

/** The pair a band's detector hears at one sample: the block input's detector pair, blended
    with the host's in External mode or silenced in Off mode, encoded by the band's route. */
inline void detectorSource (const SubBlock& buffers, int k, int route, int mode, int source, double& d0,
                            double& d1) noexcept
{
    d0 = buffers.internalDetector[k][0];
    d1 = buffers.internalDetector[k][1];
    double e0 = buffers.externalDetector[k][0];
    double e1 = buffers.externalDetector[k][1];
    if (route == routeMid || route == routeSide)
    {
        // Left, Right, Mid and Side are already one signal on both channels; Host stereo (and an
        // unknown choice, which reads as Host stereo) is coded like the block input.
        const double sign = route == routeMid ? 1.0 : -1.0;
        d0 = d1 = (d0 + sign * d1) * 0.5;
        if (source < sourceLeft || source > sourceSide)
            e0 = e1 = (e0 + sign * e1) * 0.5;
    }
    if (mode == sidechainOff)
        d0 = d1 = 0.0;
    else if (mode == sidechainExternal)
    {
        const double b = buffers.blend[k];
        d0 = d0 * (1.0 - b) + e0 * b;
        d1 = d1 * (1.0 - b) + e1 * b;
    }
}
} // namespace qiv
