#pragma once

#include "LinePolygons.h"

#include <juce_graphics/juce_graphics.h>
#include <vector>

/** The coverage of a filled path, row by row, exactly as juce::EdgeTable (Rectangle, Path,
    AffineTransform) holds it: the same edge points, levels and order, so iterating it paints
    the same pixels.

    The framework's table keeps a fixed number of points per row and copies the whole table to
    a wider layout whenever one row overflows, and sorts every row from scratch. Long shapes such
    as a stroked analyser trace overflow many times and put their points down in a few long runs
    (out along one side, back along the other). This table counts each row's points first, so it
    never copies; it sorts a row by merging its runs, and sums its windings into levels, only
    when the row is walked, while its points are in the cache. Its storage is kept between
    builds, so a table rebuilt every frame allocates nothing once it has seen its largest shape. */
class ScanlineTable
{
public:
    /** Rebuilds the table for path, drawn through transform and clipped to area (device pixels). */
    void build (juce::Rectangle<int> area, const juce::Path& path, const juce::AffineTransform& transform);

    /** The same for the path polygons.toPath() (non-zero winding), read straight from the points. */
    void build (juce::Rectangle<int> area, const LinePolygons& polygons, const juce::AffineTransform& transform);

    /** Calls the callback for every pixel and run of pixels, in the order and with the levels
        juce::EdgeTable::iterate uses. */
    template <class Callback>
    void iterate (Callback& callback) const noexcept
    {
        for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
            iterateRow (y, callback);
    }

    /** iterate for one row of pixels (the image's y); nothing outside the table's rows. */
    template <class Callback>
    void iterateRow (int y, Callback& callback) const noexcept;

private:
    struct Item
    {
        int x, level;
    };

    /** One line of the path as juce::EdgeTable steps down it: in 1/256 pixel rows from the
        table's top, already clipped to the table's rows. */
    struct EdgeSteps
    {
        int y1, y2, startY, direction, stepSize;
        double startX, multiplier;
    };

    /** Sorts a row's points by x; returns where they lie sorted (the row itself, or the
        scratch space a merge left them in, valid until the next row is sorted). */
    const Item* sortRow (Item* items, int num) const noexcept;

    // A build: begin, every line of the shape in the framework's flattened order, finish.
    void begin (juce::Rectangle<int> area);
    void addLine (float x1, float y1, float x2, float y2);
    void finish (bool usesNonZeroWinding);

    /** The level a winding gives (juce::EdgeTable::sanitiseLevels). */
    int levelOf (int winding) const noexcept
    {
        int corrected = winding < 0 ? -winding : winding;
        if (corrected / scale)
        {
            if (nonZero)
                return 255;
            corrected &= 511;
            if (corrected / scale)
                corrected = 511 - corrected;
        }
        return corrected;
    }

    static constexpr int scale = 256;
    juce::Rectangle<int> bounds;
    bool nonZero = true;
    std::vector<int> rowStart;  // bounds.getHeight() + 1 offsets into items
    std::vector<int> rowSize;   // points per row while counting, then where each row's next point goes
    std::vector<int> rowSpread; // points every row from here on takes, less those the row before takes
    // Each row is sorted when it is walked (mutable for that): its points are then in the cache.
    mutable std::vector<Item> items, scratch;
    std::vector<EdgeSteps> steps;
};

template <class Callback>
void ScanlineTable::iterateRow (int imageY, Callback& callback) const noexcept
{
    const int y = imageY - bounds.getY();
    if (y < 0 || y >= bounds.getHeight())
        return;
    const int num = rowStart[(size_t) y + 1] - rowStart[(size_t) y];
    if (num < 2)
        return;
    // Sorted here, while the row's points are in the cache.
    const Item* item = sortRow (items.data() + rowStart[(size_t) y], num);
    const Item* const end = item + num;

    // juce::EdgeTable::iterate over the levels juce::EdgeTable::sanitiseLevels makes: the
    // windings summed from the left, the points at one x merged, the level after the last 0.
    int winding = 0;
    auto nextPoint = [&] () noexcept
    {
        const int x = item->x;
        do
            winding += (item++)->level;
        while (item < end && item->x == x);
        return x;
    };
    int x = nextPoint();
    if (item == end)
        return; // one point: nothing to walk
    int level = levelOf (winding);
    int levelAccumulator = 0;
    callback.setEdgeTableYPos (imageY);

    for (;;)
    {
        const int endX = nextPoint();
        const int endOfRun = endX / scale;

        if (endOfRun == x / scale)
        {
            levelAccumulator += (endX - x) * level;
        }
        else
        {
            levelAccumulator += (0x100 - (x & 0xff)) * level;
            levelAccumulator /= scale;
            x /= scale;

            if (levelAccumulator > 0)
            {
                if (levelAccumulator >= 255)
                    callback.handleEdgeTablePixelFull (x);
                else
                    callback.handleEdgeTablePixel (x, levelAccumulator);
            }

            if (level > 0)
            {
                const int numPix = endOfRun - ++x;
                if (numPix > 0)
                    callback.handleEdgeTableLine (x, numPix, level);
            }

            levelAccumulator = (endX & 0xff) * level;
        }

        x = endX;
        if (item == end)
            break;
        level = levelOf (winding);
    }

    levelAccumulator /= scale;
    if (levelAccumulator > 0)
    {
        x /= scale;
        if (levelAccumulator >= 255)
            callback.handleEdgeTablePixelFull (x);
        else
            callback.handleEdgeTablePixel (x, levelAccumulator);
    }
}
