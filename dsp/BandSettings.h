#pragma once

#include <array>
#include <cstdint>

namespace qiv
{
constexpr int numBands = 32;

/** One band as plain values, copied once per block from the parameters.
    freq in Hz, gain/threshold/range in dB, attack/release in ms. */
struct BandSettings
{
    float freq = 1000.0f;
    float gain = 0.0f;
    float q = 1.0f;
    float threshold = -24.0f;
    float range = -6.0f;
    float attack = 10.0f;
    float release = 100.0f;
    std::int32_t type = 0;   // 0 Bell … 7 Tilt Shelf
    std::int32_t route = 0;  // 0 Stereo, 1 Mid, 2 Side
    std::int32_t slope = 1;  // cut slope index 0 … 5
    bool enabled = false;
    bool bypass = false;
    bool dynamic = false;
    bool spectral = false;
};

using BandSnapshot = std::array<BandSettings, numBands>;
} // namespace qiv
