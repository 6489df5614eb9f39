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

    /** The part of the plot where the traces of a and b differ: one rectangle around every
        vertical strip in which they moved, holding every pixel their paint can change there (the
        lines with their widest stroke and its joints, and the fill between old and new line).
        One rectangle, because the window paints and the rasteriser clips to a single rectangle
        far faster than to a list of them. Empty when nothing moved. Both shapes must show the
        same traces. Allocates nothing. */
    static juce::Rectangle<float> changedArea (const AnalyserTraceShape& a, const AnalyserTraceShape& b,
                                               juce::Rectangle<float> plot) noexcept;

private:
    static constexpr int segmentsPerStrip = 16;
    /** Reaches past the line: a 3.5-unit stroke's mitred joints (at most three widths) and a pixel. */
    static constexpr float margin = 12.0f;
};
