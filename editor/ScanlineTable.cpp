#include "ScanlineTable.h"

#include <algorithm>
#include <cmath>

void ScanlineTable::build (juce::Rectangle<int> area, const juce::Path& path, const juce::AffineTransform& transform)
{
    bounds = area;
    const int height = juce::jmax (0, bounds.getHeight());
    rowSize.assign ((size_t) height, 0);
    rowStart.resize ((size_t) height + 1);
    const int topLimit = scale * bounds.getY();
    const int heightLimit = scale * height;

    // Each line as the framework's constructor steps down it (the same float and double
    // arithmetic), counting the points every row receives.
    steps.clear();
    juce::PathFlatteningIterator iter (path, transform);
    while (iter.next())
    {
        int y1 = juce::roundToInt (iter.y1 * 256.0f);
        int y2 = juce::roundToInt (iter.y2 * 256.0f);
        if (y1 == y2)
            continue;
        y1 -= topLimit;
        y2 -= topLimit;
        const int startY = y1;
        int direction = -1;
        if (y1 > y2)
        {
            std::swap (y1, y2);
            direction = 1;
        }
        if (y1 < 0)
            y1 = 0;
        if (y2 > heightLimit)
            y2 = heightLimit;
        if (y1 >= y2)
            continue;

        const double startX = 256.0f * iter.x1;
        const double multiplier = (iter.x2 - iter.x1) / (iter.y2 - iter.y1);
        const int stepSize = juce::jlimit (1, 256, 256 / (1 + (int) std::abs (multiplier)));
        steps.push_back ({ y1, y2, startY, direction, stepSize, startX, multiplier });

        // Steps restart at every row boundary: a row's share of the line takes ceil (share /
        // stepSize). The share is at most 256, so a multiply by 2^20 / stepSize (rounded up)
        // divides exactly.
        const auto reciprocal = (unsigned) ((1 << 20) / stepSize + 1);
        for (int y = y1; y < y2;)
        {
            const int rowEnd = juce::jmin (y2, (y & ~255) + 256);
            rowSize[(size_t) (y >> 8)] += (int) (((unsigned) (rowEnd - y + stepSize - 1) * reciprocal) >> 20);
            y = rowEnd;
        }
    }

    int total = 0, widest = 0;
    for (int row = 0; row < height; ++row)
    {
        rowStart[(size_t) row] = total;
        total += rowSize[(size_t) row];
        widest = juce::jmax (widest, rowSize[(size_t) row]);
        rowSize[(size_t) row] = 0;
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
            const int row = y1 / scale;
            items[(size_t) (rowStart[(size_t) row] + rowSize[(size_t) row]++)] = { x, e.direction * step };
            y1 += step;
        } while (y1 < e.y2);
    }

    nonZero = path.isUsingNonZeroWinding();
}

void ScanlineTable::sortRow (Item* a, int n) const noexcept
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
        return;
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
            return;
        }
        runEnd[runs++] = j;
        i = j;
    }
    if (runs == 1)
        return;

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
    if (from != a)
        std::copy (from, from + n, a);
}
