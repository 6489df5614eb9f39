#pragma once

#include "LinePolygons.h"

#include <vector>

/** The outline juce::PathStrokeType (thickness, mitered, butt).createStrokedPath makes of an
    open polyline, point for point in the same float arithmetic, built straight into polygons:
    filled with non-zero winding it covers the very pixels Graphics::strokePath covers, without
    a juce::Path made for the line and another for its outline on every frame. */
class StrokeOutline
{
public:
    /** Appends the outline of the polyline through the n points (x[j], y[j]) to out as one
        polygon (nothing for fewer than two points). */
    void append (const float* x, const float* y, int n, float thickness, LinePolygons& out);

private:
    /** One line of the polyline and the two lines beside it, as the framework's stroker keeps it. */
    struct Section
    {
        float x1, y1, x2, y2;     // the line
        float lx1, ly1, lx2, ly2; // its left-hand side
        float rx1, ry1, rx2, ry2; // its right-hand side, from the line's end back to its start
    };
    std::vector<Section> sections;
};
