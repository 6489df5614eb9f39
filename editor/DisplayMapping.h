#pragma once

#include <juce_graphics/juce_graphics.h>

/** Band values under a point of the response display: 20 Hz … 20 kHz logarithmically across
    the plot, +24 dB at its top to -24 dB at its bottom. Points outside the plot clamp to its edges. */
struct DisplayPointValues
{
    float frequencyHz;
    float gainDb;
};

inline DisplayPointValues bandValuesAt (juce::Rectangle<float> plot, juce::Point<float> designPoint)
{
    const float fraction = juce::jlimit (0.0f, 1.0f, (designPoint.x - plot.getX()) / plot.getWidth());
    const float gain = (plot.getY() + plot.getHeight() * 0.5f - designPoint.y) / plot.getHeight() * 48.0f;
    return { 20.0f * std::pow (1000.0f, fraction), juce::jlimit (-24.0f, 24.0f, gain) };
}
