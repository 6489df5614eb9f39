#include "ScanlineTable.h"

#include <algorithm>
#include <cmath>

void ScanlineTable::build (juce::Rectangle<int> area, const juce::Path& path, const juce::AffineTransform& transform)
{
    begin (area);
    juce::PathFlatteningIterator iter (path, transform);
    while (iter.next())
        addLine (iter.x1, iter.y1, iter.x2, iter.y2);
    finish (path.isUsingNonZeroWinding());
}

void ScanlineTable::build (juce::Rectangle<int> area, const LinePolygons& polygons, const juce::AffineTransform& transform)
{
    // The lines juce::PathFlatteningIterator gives for the path of these polygons: each point
    // transformed once, in its float arithmetic, each polygon closed back to its first point.
    begin (area);
    const bool identity = transform.isIdentity();
    for (size_t k = 0; k < polygons.starts.size(); ++k)
    {
        const int start = polygons.starts[k], end = polygons.polygonEnd (k);
        auto place = [&] (int i)
        {
            auto p = polygons.points[(size_t) i];
            if (! identity)
                transform.transformPoint (p.x, p.y);
            return p;
        };
        const auto first = place (start);
        auto from = first;
        for (int i = start + 1; i < end; ++i)
        {
            const auto to = place (i);
            addLine (from.x, from.y, to.x, to.y);
            from = to;
        }
        addLine (from.x, from.y, first.x, first.y);
    }
    finish (true);
}

void ScanlineTable::begin (juce::Rectangle<int> area)
{
    bounds = area;
    const int height = juce::jmax (0, bounds.getHeight());
    rowSize.assign ((size_t) height, 0);
    rowSpread.assign ((size_t) height + 1, 0);
    rowStart.resize ((size_t) height + 1);
    steps.clear();
}

void ScanlineTable::addLine (float x1, float y1, float x2, float y2)
{
    // The line as the framework's constructor steps down it (the same float and double
    // arithmetic), counting the points every row receives.
    const int topLimit = scale * bounds.getY();
    const int heightLimit = scale * juce::jmax (0, bounds.getHeight());
    int top = juce::roundToInt (y1 * 256.0f);
    int bottom = juce::roundToInt (y2 * 256.0f);
    if (top == bottom)
        return;
    top -= topLimit;
    bottom -= topLimit;
    const int startY = top;
    int direction = -1;
    if (top > bottom)
    {
        std::swap (top, bottom);
        direction = 1;
    }
    if (top < 0)
        top = 0;
    if (bottom > heightLimit)
        bottom = heightLimit;
    if (top >= bottom)
        return;

    const double startX = 256.0f * x1;
    const double multiplier = (x2 - x1) / (y2 - y1);
    const int stepSize = juce::jlimit (1, 256, 256 / (1 + (int) std::abs (multiplier)));
    steps.push_back ({ top, bottom, startY, direction, stepSize, startX, multiplier });

    // Steps restart at every row boundary: a row's share of the line takes ceil (share /
    // stepSize). The share is at most 256, so a multiply by 2^20 / stepSize (rounded up)
    // divides exactly. The rows between the first and the last are whole and take the same
    // number each, spread over them in finish.
    const auto reciprocal = (unsigned) ((1 << 20) / stepSize + 1);
    auto stepsIn = [stepSize, reciprocal] (int share)
    { return (int) (((unsigned) (share + stepSize - 1) * reciprocal) >> 20); };
    const int firstRow = top >> 8, lastRow = (bottom - 1) >> 8;
    if (firstRow == lastRow)
    {
        rowSize[(size_t) firstRow] += stepsIn (bottom - top);
        return;
    }
    rowSize[(size_t) firstRow] += stepsIn (((firstRow + 1) << 8) - top);
    rowSize[(size_t) lastRow] += stepsIn (bottom - (lastRow << 8));
    if (lastRow > firstRow + 1)
    {
        const int each = stepsIn (256);
        rowSpread[(size_t) firstRow + 1] += each;
        rowSpread[(size_t) lastRow] -= each;
    }
}

void ScanlineTable::finish (bool usesNonZeroWinding)
{
    const int height = juce::jmax (0, bounds.getHeight());
    int total = 0, widest = 0, spread = 0;
    for (int row = 0; row < height; ++row)
    {
        spread += rowSpread[(size_t) row];
        const int size = rowSize[(size_t) row] + spread;
        rowStart[(size_t) row] = total;
        rowSize[(size_t) row] = total; // from here, where the row's next point goes
        total += size;
        widest = juce::jmax (widest, size);
    }
    rowStart[(size_t) height] = total;
    if (items.size() < (size_t) total)
        items.resize ((size_t) total);
    if (scratch.size() < (size_t) widest)
        scratch.resize ((size_t) widest);

    const int leftLimit = scale * bounds.getX(), rightLimit = scale * bounds.getRight();
    for (const auto& e : steps)
    {
        int y1 = e.y1;
        do
        {
            const int step = juce::jmin (e.stepSize, e.y2 - y1, 256 - (y1 & 255));
            int x = juce::roundToInt (e.startX + e.multiplier * ((y1 + (step >> 1)) - e.startY));
            if (x < leftLimit)
                x = leftLimit;
            else if (x >= rightLimit)
                x = rightLimit - 1;
            items[(size_t) rowSize[(size_t) (y1 >> 8)]++] = { x, e.direction * step };
            y1 += step;
        } while (y1 < e.y2);
    }

    nonZero = usesNonZeroWinding;
}

const ScanlineTable::Item* ScanlineTable::sortRow (Item* a, int n) const noexcept
{
    // A row holds a few runs: out along one side of a shape in one direction, back along the
    // other in the opposite one. Turn each run ascending, then merge them pairwise.
    const auto byX = [] (const Item& p, const Item& q) { return p.x < q.x; };
    if (n <= 8)
    {
        // A few points: put each in place.
        for (int i = 1; i < n; ++i)
        {
            const Item item = a[i];
            int k = i;
            for (; k > 0 && a[k - 1].x > item.x; --k)
                a[k] = a[k - 1];
            a[k] = item;
        }
        return a;
    }
    constexpr int maxRuns = 32;
    int runEnd[maxRuns];
    int runs = 0;
    for (int i = 0; i < n;)
    {
        int j = i + 1;
        if (j < n && a[j].x < a[i].x)
        {
            while (j < n && a[j].x < a[j - 1].x)
                ++j;
            std::reverse (a + i, a + j);
        }
        else
        {
            while (j < n && a[j].x >= a[j - 1].x)
                ++j;
        }
        if (runs == maxRuns)
        {
            std::sort (a, a + n, byX);
            return a;
        }
        runEnd[runs++] = j;
        i = j;
    }
    if (runs == 1)
        return a;

    Item* from = a;
    Item* to = scratch.data();
    while (runs > 1)
    {
        int merged = 0, start = 0;
        for (int r = 0; r < runs; r += 2)
        {
            const int mid = runEnd[r];
            const int end = r + 1 < runs ? runEnd[r + 1] : mid;
            std::merge (from + start, from + mid, from + mid, from + end, to + start, byX);
            runEnd[merged++] = end;
            start = end;
        }
        runs = merged;
        std::swap (from, to);
    }
    return from;
}
