#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

/** Closed polygons of straight lines: what a juce::Path of startNewSubPath, lineTo and
    closeSubPath holds, without its markers, for shapes rebuilt every frame (an analyser
    trace's fill, a stroke's outline). Each polygon closes from its last point to its first, as
    the framework's flattening closes a sub-path. Its storage is kept between uses. */
struct LinePolygons
{
    std::vector<juce::Point<float>> points;
    std::vector<int> starts; // index of each polygon's first point in points

    void clear() noexcept
    {
        points.clear();
        starts.clear();
    }

    void startPolygon (float x, float y)
    {
        starts.push_back ((int) points.size());
        points.push_back ({ x, y });
    }

    void lineTo (float x, float y) { points.push_back ({ x, y }); }

    bool isEmpty() const noexcept { return points.size() <= starts.size(); } // no line in any polygon

    int polygonEnd (size_t polygon) const noexcept
    {
        return polygon + 1 < starts.size() ? starts[polygon + 1] : (int) points.size();
    }

    /** The bounds juce::Path::getBounds gives for the same points. */
    juce::Rectangle<float> getBounds() const noexcept
    {
        if (points.empty())
            return {};
        float left = points[0].x, right = left, top = points[0].y, bottom = top;
        for (const auto& p : points)
        {
            left = juce::jmin (left, p.x);
            right = juce::jmax (right, p.x);
            top = juce::jmin (top, p.y);
            bottom = juce::jmax (bottom, p.y);
        }
        return { left, top, right - left, bottom - top };
    }

    /** The same polygons as a path, for a context that fills paths only. */
    juce::Path toPath() const
    {
        juce::Path path;
        for (size_t k = 0; k < starts.size(); ++k)
        {
            const int end = polygonEnd (k);
            path.startNewSubPath (points[(size_t) starts[k]]);
            for (int i = starts[k] + 1; i < end; ++i)
                path.lineTo (points[(size_t) i]);
            path.closeSubPath();
        }
        return path;
    }
};
