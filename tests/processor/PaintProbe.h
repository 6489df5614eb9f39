#pragma once

#include "SnapshotFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>
#include <cmath>

/** Helpers that read painted images in design units: a design point or rectangle is scaled
    by the zoom of the snapshot and floored to the pixels it covers. */
namespace paintprobe
{
using ::savePng;
using ::snapshotFolder;

/** The pixel that covers a design point. */
inline juce::Colour pixelAt (const juce::Image& image, float x, float y, float zoom = 1.0f)
{
    return image.getPixelAt ((int) std::floor (x * zoom), (int) std::floor (y * zoom));
}

/** Largest difference of the red, green and blue channels. */
inline int distance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    if (distance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (false) << " is not "
                                         << expected.toDisplayString (false) << " (tolerance " << tolerance << ")";
}

/** Pixels of a design rectangle within the tolerance of a colour: glyph cores of text drawn in it. */
inline int countNear (const juce::Image& image, juce::Rectangle<float> area, juce::Colour colour, int tolerance,
                      float zoom = 1.0f)
{
    const auto px = (area * zoom).getSmallestIntegerContainer().getIntersection (image.getBounds());
    int n = 0;
    for (int y = px.getY(); y < px.getBottom(); ++y)
        for (int x = px.getX(); x < px.getRight(); ++x)
            n += distance (image.getPixelAt (x, y), colour) <= tolerance ? 1 : 0;
    return n;
}

/** Whether any pixel of a design rectangle is within the tolerance of a colour. */
inline bool hasInkNear (const juce::Image& image, juce::Rectangle<float> area, float zoom, juce::Colour ink,
                        int tolerance = 20)
{
    return countNear (image, area, ink, tolerance, zoom) > 0;
}

/** Pixels of a design rectangle that stand out from the pixel at design x referenceX on
    the same row: ink drawn over a card whose colour changes only from top to bottom. */
inline int inkCount (const juce::Image& image, juce::Rectangle<float> area, float referenceX, float zoom = 1.0f,
                     int threshold = 40)
{
    const auto px = (area * zoom).getSmallestIntegerContainer().getIntersection (image.getBounds());
    const int rx = (int) std::floor (referenceX * zoom);
    int n = 0;
    for (int y = px.getY(); y < px.getBottom(); ++y)
    {
        const auto reference = image.getPixelAt (rx, y);
        for (int x = px.getX(); x < px.getRight(); ++x)
            n += distance (image.getPixelAt (x, y), reference) > threshold ? 1 : 0;
    }
    return n;
}
} // namespace paintprobe
