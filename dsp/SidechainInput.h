#pragma once

#include <cstdint>

namespace qiv
{
/** The sidechain settings and host sidechain channels of one block.
    The pointers point into the host buffer and are valid for that block only. */
struct SidechainInput
{
    std::int32_t mode = 0;    // 0 Internal, 1 Off, 2 External
    std::int32_t source = 0;  // 0 Host stereo, 1 Left, 2 Right, 3 Mid, 4 Side
    std::int32_t filter = 0;  // 0 Off, 1 High Pass, 2 Low Pass, 3 Band Pass
    float frequency = 20.0f;  // Hz
    float mix = 1.0f;         // external blend, 0 … 1
    const float* floatLeft = nullptr;
    const float* floatRight = nullptr;
    const double* doubleLeft = nullptr;
    const double* doubleRight = nullptr;
    bool present = false;
};
} // namespace qiv
