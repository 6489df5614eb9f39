#pragma once

#include "SnapshotFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>
#include <cstdlib>

/** Saving and probing snapshots of single editor panels. */
namespace panelSnapshots
{
/** Beside the test program in the build folder, never in the source tree. */
inline void save (const juce::Image& image, const juce::String& name)
{
    savePng (image, name);
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** Whether any pixel inside a panel-coordinate rectangle of a snapshot taken at the given
    scale is within a small tolerance of the colour. */
inline bool hasInkNear (const juce::Image& image, juce::Rectangle<float> area, float scale, juce::Colour ink,
                        int tolerance = 20)
{
    const auto px = (area * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    for (int y = px.getY(); y < px.getBottom(); ++y)
        for (int x = px.getX(); x < px.getRight(); ++x)
            if (near (image.getPixelAt (x, y), ink, tolerance))
                return true;
    return false;
}
} // namespace panelSnapshots
