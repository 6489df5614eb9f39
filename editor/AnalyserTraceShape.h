#pragma once

#include "SpectrumAnalysis.h"

#include <juce_graphics/juce_graphics.h>

class Editor;

/** Where the analyser traces run across the plot, in design units: what their paint draws,
    and what tells a frame whether they moved. */
struct AnalyserTraceShape
{
    static constexpr int points = qiv::SpectrumAnalysis::displayPoints;

    bool shown[qiv::SpectrumAnalysis::numTraces] {};
    float y[qiv::SpectrumAnalysis::numTraces][points] {}; // held only for shown traces

    /** The traces as the editor's analyser state, settings and toggles put them now. */
    void measure (const Editor& editor) noexcept;

    /** x of display point j on a plot. */
    static float xOf (juce::Rectangle<float> plot, int j) noexcept;

    /** The first and last display points whose segments can touch a clip (design units): a
        trace through just these points fills and strokes every pixel inside the clip exactly
        as the whole trace does. The rasteriser sums each row's edge crossings from the left,
        and the outline parts that differ (the butt caps and mitred joints at the cut ends,
        against the rest of the trace) lie wholly outside the clip on the same side with the
        same end points, so they add the same to every row inside it. The whole trace when
        the clip spans the plot. first >= last when no segment reaches the clip. */
    struct PointSpan
    {
        int first, last;
    };
    static PointSpan pointsReaching (juce::Rectangle<float> plot, juce::Rectangle<float> clip) noexcept;

    /** Same traces shown, every one through the same points. */
    bool sameAs (const AnalyserTraceShape& other) const noexcept;

    /** Calls visit (rectangle) for each vertical strip of the plot in which the traces of a and
        b differ, as a design rectangle that holds every pixel their paint can change there: the
        lines with their widest stroke and its joints, and the fill between old and new line.
        Both shapes must show the same traces. Allocates nothing. */
    template <typename Visit>
    static void forEachChangedStrip (const AnalyserTraceShape& a, const AnalyserTraceShape& b,
                                     juce::Rectangle<float> plot, Visit&& visit);

private:
    static constexpr int segmentsPerStrip = 16;
    /** Reaches past the line: a 3.5-unit stroke's mitred joints (at most three widths) and a pixel. */
    static constexpr float margin = 12.0f;
};

template <typename Visit>
void AnalyserTraceShape::forEachChangedStrip (const AnalyserTraceShape& a, const AnalyserTraceShape& b,
                                              juce::Rectangle<float> plot, Visit&& visit)
{
    for (int first = 0; first < points - 1; first += segmentsPerStrip)
    {
        const int last = juce::jmin (first + segmentsPerStrip, points - 1); // the strip's last point
        float top = plot.getBottom(), bottom = plot.getY();
        bool changed = false;
        for (int t = 0; t < qiv::SpectrumAnalysis::numTraces; ++t)
        {
            if (! a.shown[t])
                continue;
            bool traceChanged = false;
            for (int j = first; j <= last && ! traceChanged; ++j)
                traceChanged = a.y[t][j] != b.y[t][j];
            if (! traceChanged)
                continue;
            changed = true;
            for (int j = first; j <= last; ++j)
            {
                top = juce::jmin (top, a.y[t][j], b.y[t][j]);
                bottom = juce::jmax (bottom, a.y[t][j], b.y[t][j]);
            }
        }
        if (! changed)
            continue;
        const float left = xOf (plot, first) - margin, right = xOf (plot, last) + margin;
        const auto strip = juce::Rectangle<float>::leftTopRightBottom (left, top - margin, right, bottom + margin)
                               .getIntersection (plot);
        if (! strip.isEmpty())
            visit (strip);
    }
}
