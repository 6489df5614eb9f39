#pragma once

#include <cmath>

namespace qiv
{
/** The output character stage's targets: how hard the tanh curve is driven and how much of
    the saturated signal is mixed in. 0 Clean (and any unknown index), 1 Subtle, 2 Warm. */
struct CharacterTargets
{
    double drive = 1.0;
    double mix = 0.0;
};

inline CharacterTargets characterTargets (int character) noexcept
{
    if (character == 1)
        return { 1.3, 0.18 };
    if (character == 2)
        return { 2.0, 0.45 };
    return {};
}

/** Below this mix the stage is skipped, so Clean costs no tanh once it has glided out. */
constexpr double characterMixFloor = 1e-7;

/** y + (tanh(drive·y)/drive − y)·mix: unity slope at 0, so small signals pass almost unchanged. */
inline double saturate (double y, double drive, double mix) noexcept
{
    return y + (std::tanh (drive * y) / drive - y) * mix;
}
} // namespace qiv
