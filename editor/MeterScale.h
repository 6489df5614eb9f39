#pragma once

#include <juce_core/juce_core.h>

/** The input meters' scale: 60 dB from the floor at the bottom to 0 dB at the top. */
namespace meterscale
{
constexpr float floorDb = -60.0f;

/** Share of the bar a level in dB fills: the floor leaves it empty, 0 dB and above fill it. */
inline float fillFraction (float levelDb) noexcept
{
    // The leading 0 keeps a NaN level out of the bar (jmax returns its first argument then).
    return juce::jmax (0.0f, juce::jlimit (0.0f, 1.0f, (levelDb - floorDb) / -floorDb));
}

/** "-inf" within a dB of the floor (the eased level never quite reaches it), else one decimal. */
inline juce::String readoutText (float levelDb)
{
    return levelDb <= floorDb + 1.0f ? juce::String ("-inf") : juce::String (levelDb, 1);
}
} // namespace meterscale
