/*
 * Collects the strips where two trace shapes differ inside the plot and greedily merges
 * neighbouring strips until at most maxAreas rectangles remain. The result can then be turned into
 * integer pixel rectangles for repainting.
 */
#include "TraceChangeAreas.h"

namespace
{
float area (juce::Rectangle<float> r) noexcept { return r.getWidth() * r.getHeight(); }

constexpr int maxStrips = AnalyserTraceShape::points; // more than the strips of any plot
} // namespace

TraceChangeAreas TraceChangeAreas::between (const AnalyserTraceShape& a, const AnalyserTraceShape& b,
                                            juce::Rectangle<float> plot) noexcept
{
    juce::Rectangle<float> strips[maxStrips];
    int n = 0;
    AnalyserTraceShape::forEachChangedStrip (a, b, plot, [&] (juce::Rectangle<float> strip)
    {
        // Strips beyond maxStrips are dropped.
        if (n < maxStrips)
            strips[n++] = strip;
    });

    // Strips come left to right; merge the neighbouring pair whose union adds the least area
    // until few enough remain.
    while (n > maxAreas)
    {
        int best = 0;
        float bestCost = 0.0f;
        for (int i = 0; i + 1 < n; ++i)
        {
            // The cost is the area the union covers beyond the two strips; overlapping strips give
            // a lower cost. On ties the leftmost pair wins.
            const float cost = area (strips[i].getUnion (strips[i + 1])) - area (strips[i]) - area (strips[i + 1]);
            if (i == 0 || cost < bestCost)
            {
                best = i;
                bestCost = cost;
            }
        }
        strips[best] = strips[best].getUnion (strips[best + 1]);
        // The strips after the merged pair shift down one place, keeping their left-to-right
        // order.
        for (int i = best + 1; i + 1 < n; ++i)
            strips[i] = strips[i + 1];
        --n;
    }

    TraceChangeAreas result;
    for (int i = 0; i < n; ++i)
        result.areas[result.count++] = strips[i];
    return result;
}

juce::RectangleList<int> TraceChangeAreas::inPixels (float scale) const
{
    juce::RectangleList<int> pixels;
    for (const auto& r : *this)
        pixels.add ((r * scale).getSmallestIntegerContainer());
    return pixels;
}
