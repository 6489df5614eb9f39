#pragma once

#include "BandSettings.h"

namespace qiv
{
/** What the kernel worker designs from: the bands, the rate and the requested FIR mode. */
struct LinearRequest
{
    BandSnapshot bands {};
    double sampleRate = 48000.0;
    std::int32_t quality = 1;  // 0, 1, 2 for 4097, 16385, 65537 taps
    bool active = false;
    bool natural = false;
};

/** FIR length in taps for a quality index; anything unknown is the middle quality. */
constexpr int firLengthForQuality (int quality) noexcept
{
    return quality == 0 ? 4097 : (quality == 2 ? 65537 : 16385);
}

/** Latency of a linear-phase kernel: 256 samples of partition delay plus half the kernel. */
constexpr int latencyForQuality (int quality) noexcept
{
    return 256 + (firLengthForQuality (quality) - 1) / 2;
}

constexpr int naturalPhaseLatency = 256;

/** Mode code of a kernel: 1 + quality for linear phase, 17 + quality for natural phase. */
constexpr int modeCode (bool natural, int quality) noexcept
{
    return (natural ? 17 : 1) + quality;
}
} // namespace qiv
