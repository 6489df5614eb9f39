/*
 * Checks TraceChangeAreas::between, which condenses the strips of an analyser trace that moved
 * between two shapes into a bounded number of rectangles. Each case moves a flat Pre/Post pair.
 * Every strip that forEachChangedStrip reports must then lie inside the union of the rectangles,
 * the count must stay within maxAreas, and the rectangles must stay within the plot.
 */
#include "editor/TraceChangeAreas.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
const juce::Rectangle<float> plot { 8.0f, 42.0f, 1200.0f, 750.0f };

/** Pre and Post shown, both flat at the given heights. */
AnalyserTraceShape flat (float preY, float postY)
{
    AnalyserTraceShape s;
    s.shown[0] = s.shown[1] = true;
    for (int j = 0; j < AnalyserTraceShape::points; ++j)
    {
        s.y[0][j] = preY;
        s.y[1][j] = postY;
    }
    return s;
}

bool covered (const TraceChangeAreas& areas, juce::Rectangle<float> strip)
{
    juce::RectangleList<float> list;
    for (const auto& a : areas)
        list.add (a);
    // A strip counts as covered when the union of all areas contains it, even if it spans more
    // than one rectangle.
    return list.containsRectangle (strip);
}
} // namespace

TEST (TraceChangeAreas, FewRectanglesHoldEveryMovedStripAndNothingStillIsRepainted)
{
    const auto still = flat (600.0f, 650.0f);
    // Identical shapes must produce no areas at all.
    EXPECT_TRUE (TraceChangeAreas::between (still, still, plot).isEmpty());

    struct Case
    {
        const char* what;
        std::function<void (AnalyserTraceShape&)> move;
    };
    const Case cases[] = {
        { "one point", [] (AnalyserTraceShape& s) { s.y[0][200] = 300.0f; } },
        { "the first and last points", [] (AnalyserTraceShape& s) { s.y[1][0] -= 1.0f; s.y[1][560] -= 1.0f; } },
        { "a peak at each end and a ripple between", [] (AnalyserTraceShape& s)
          {
              s.y[0][20] = 100.0f;
              s.y[0][540] = 90.0f;
              for (int j = 0; j < AnalyserTraceShape::points; ++j)
                  s.y[1][j] += 2.0f * std::sin (0.3f * (float) j);
          } },
        { "everything", [] (AnalyserTraceShape& s)
          {
              for (int j = 0; j < AnalyserTraceShape::points; ++j)
                  s.y[0][j] = s.y[1][j] = 50.0f + (float) (j % 37) * 15.0f;
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto moved = still;
        c.move (moved);
        const auto areas = TraceChangeAreas::between (still, moved, plot);
        EXPECT_GE (areas.count, 1);
        EXPECT_LE (areas.count, TraceChangeAreas::maxAreas);
        int strips = 0;
        AnalyserTraceShape::forEachChangedStrip (still, moved, plot, [&] (juce::Rectangle<float> strip)
        {
            ++strips;
            EXPECT_TRUE (covered (areas, strip)) << strip.toString();
        });
        EXPECT_GT (strips, 0);
        for (const auto& a : areas)
            EXPECT_TRUE (plot.contains (a)) << a.toString();
    }

    // A spectrum moving only within a band of the plot's height leaves the rest of it alone.
    auto ripple = still;
    for (int j = 0; j < AnalyserTraceShape::points; ++j)
        ripple.y[0][j] += std::sin (0.2f * (float) j);
    float area = 0.0f;
    for (const auto& a : TraceChangeAreas::between (still, ripple, plot))
        area += a.getWidth() * a.getHeight();
    EXPECT_LT (area, 0.1f * plot.getWidth() * plot.getHeight());
}
