#pragma once

#include <juce_graphics/juce_graphics.h>

/** Large fills of the editor, pixel for pixel as juce::Graphics draws them, at a fraction of
    the cost.

    The framework's software renderer blends a shape's long runs of one colour a pixel at a time.
    These functions take the same steps as Graphics::fillPath (the context's transform, clip and
    current fill, the same edge table, the same clipping of it and the same order of pixels) and
    only blend those runs many pixels at a time, with the same integer arithmetic per channel:
    the result is identical. Contexts other than the software renderer, and fills other than a
    solid colour or a linear gradient, go through Graphics::fillPath itself. */
namespace fastfill
{
/** Graphics::fillPath (path), with the context's current colour or gradient. */
void fillPath (const juce::Graphics& g, const juce::Path& path);

/** Graphics::fillRoundedRectangle (area, cornerSize). */
void fillRoundedRectangle (const juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);
} // namespace fastfill
