#pragma once

#include "AnalyserTraceShape.h"

/** Where moved analyser traces must be drawn again, as a few rectangles in design units.

    The strips in which the traces moved are grouped into at most `maxAreas` rectangles, merging
    neighbours where that adds the least area: a spectrum moves over its whole width but mostly
    within a band of its height, so a few rectangles leave far more of the plot (and the cards
    and controls over it) unpainted than one rectangle around everything, while the rasteriser
    still clips to them quickly (it slows down with many). Allocates nothing. */
struct TraceChangeAreas
{
    static constexpr int maxAreas = 3;

    juce::Rectangle<float> areas[maxAreas];
    int count = 0;

    /** The areas in which the traces of a and b differ on a plot; both must show the same traces. */
    static TraceChangeAreas between (const AnalyserTraceShape& a, const AnalyserTraceShape& b, juce::Rectangle<float> plot) noexcept;

    bool isEmpty() const noexcept { return count == 0; }
    const juce::Rectangle<float>* begin() const noexcept { return areas; }
    const juce::Rectangle<float>* end() const noexcept { return areas + count; }

    /** The areas as whole pixels of a context drawn with the given design-to-pixel scale. */
    juce::RectangleList<int> inPixels (float scale) const;
};
