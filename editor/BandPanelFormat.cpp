#include "BandPanelFormat.h"

#include "dsp/BandSettings.h"

#include <cmath>

namespace bandpanel
{
int clampScroll (int scroll, int enabledCount) noexcept
{
    if (scroll < 0)
        return 0;
    return juce::jmin (scroll, juce::jmax (0, enabledCount - visibleRows));
}

juce::String frequencyText (float hz)
{
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 1) + "k";
    // No fixed decimals: the framework prints the general form, as a default stream does.
    return juce::String (hz);
}

juce::String gainText (float db)
{
    return (db > 0.0f ? "+" : "") + juce::String (db, 1);
}

juce::String qText (float q)
{
    return juce::String (q, 2);
}

juce::String routeShortName (int route)
{
    switch (route)
    {
        case 0: return "ST";
        case 1: return "M";
        case 2: return "S";
        default: return {};
    }
}

juce::String countText (int enabledCount)
{
    return juce::String (enabledCount) + " / " + juce::String (qiv::numBands);
}

juce::String detectorReadout (float detectorDb, float liveGainDb)
{
    return "DET " + juce::String (detectorDb, 1) + " dB / DYN " + juce::String (liveGainDb, 1) + " dB";
}

float liveGainFraction (float liveGainDb) noexcept
{
    // The leading 0 keeps a NaN meter value out of the bar (jmax returns its first argument then).
    return juce::jmax (0.0f, juce::jlimit (0.0f, 1.0f, std::abs (liveGainDb) / 24.0f));
}
} // namespace bandpanel
