/*
 * Turns the analyser's per-point dB values into plot y positions, and compares two such snapshots
 * to find which part of the plot must be repainted. measure reads range, tilt and lift from the
 * processor and the Pre/Post/SC toggles, and fills y only for the traces shown. sameAs and
 * changedArea compare a fresh shape with an older one. changedArea reads only a's shown flags, so
 * it relies on both shapes showing the same traces. pointsReaching trims the points that a clipped
 * paint needs.
 */
#include "AnalyserTraceShape.h"
#include "Editor.h"

#include <array>
#include <cmath>
#include <cstring>

float AnalyserTraceShape::xOf (juce::Rectangle<float> plot, int j) noexcept
{
    // u runs from 0 at the first point to 1 at the last, so the points are evenly spaced in x.
    const float u = (float) j / (float) (points - 1);
    return plot.getX() + u * plot.getWidth();
}

AnalyserTraceShape::PointSpan AnalyserTraceShape::pointsReaching (juce::Rectangle<float> plot,
                                                                  juce::Rectangle<float> clip) noexcept
{
    const float step = plot.getWidth() / (float) (points - 1);
    // A zero, negative or NaN width fails this test, and the whole trace is returned.
    if (! (step > 0.0f))
        return { 0, points - 1 };
    // A cut end's cap and the joint next to it reach at most half the widest stroke (3.5)
    // plus its longest mitre (three widths) from the point beside the cut; two units more
    // cover rounding and a device pixel at the smallest zoom.
    constexpr float reach = 1.75f + 3.0f * 3.5f + 2.0f;
    // Example: plot x 0, step 10, clip x 100, reach 14.25 gives floor (85.75 / 10) = 8, and first
    // becomes 7. A clip right edge of 200 gives ceil (21.425) = 22, and last becomes 23.
    const int beforeLeft = (int) std::floor ((clip.getX() - reach - plot.getX()) / step);
    const int afterRight = (int) std::ceil ((clip.getRight() + reach - plot.getX()) / step);
    // The extra point on each side keeps the segment crossing each bound whole. A clip lying
    // wholly left of the plot clamps both ends to 0.
    return { juce::jlimit (0, points - 1, beforeLeft - 1), juce::jlimit (0, points - 1, afterRight + 1) };
}

void AnalyserTraceShape::measure (const Editor& e) noexcept
{
    const auto& P = e.plotArea;
    const auto& settings = e.processor;
    // Clamped to 60..120 dB, so the division by range below never meets zero.
    const float range = (float) juce::jlimit (60, 120, settings.analyserRange.load (std::memory_order_relaxed));
    const float tiltPerOctave =
        qiv::SpectrumAnalysis::tiltDbPerOctave (settings.analyserTilt.load (std::memory_order_relaxed));
    const int lift = settings.analyserLift.load (std::memory_order_relaxed);

    // log2 (f / 1 kHz) of every display point, in the float arithmetic the traces have always used.
    static const auto octavesFrom1k = []
    {
        std::array<float, points> o {};
        for (int j = 0; j < points; ++j)
        {
            const float u = (float) j / (float) (points - 1);
            // The points run from 20 Hz at u = 0 to 20 kHz at u = 1, spaced logarithmically: about
            // -5.64 octaves to +4.32 octaves.
            o[(size_t) j] = std::log2 (20.0f * std::pow (1000.0f, u) / 1000.0f);
        }
        return o;
    }();

    // The toggles' order must match the trace index t.
    const juce::Button* toggles[3] = { &e.analyserControls.preButton, &e.analyserControls.postButton,
                                       &e.analyserControls.scButton };
    for (int t = 0; t < qiv::SpectrumAnalysis::numTraces; ++t)
    {
        shown[t] = toggles[t]->getToggleState();
        // A hidden trace keeps stale y values; sameAs and changedArea skip it.
        if (! shown[t])
            continue;
        for (int j = 0; j < points; ++j)
        {
            // The tilt pivots at 1 kHz.
            const float v = e.spectrumAnalysis.traceDb[t][j] + (float) lift + tiltPerOctave * octavesFrom1k[(size_t) j];
            // Maps -range..0 dB onto 0..1. With range 90, -45 dB gives 0.5, halfway up the plot.
            // Levels above 0 dB or below -range are pinned to the edges.
            const float q = juce::jlimit (0.0f, 1.0f, (v + range) / range);
            y[t][j] = P.getBottom() - q * P.getHeight();
        }
    }
}

bool AnalyserTraceShape::sameAs (const AnalyserTraceShape& other) const noexcept
{
    for (int t = 0; t < qiv::SpectrumAnalysis::numTraces; ++t)
    {
        if (shown[t] != other.shown[t])
            return false;
        // An exact bitwise comparison of the shown rows; a hidden row's stale values are never
        // compared.
        if (shown[t] && std::memcmp (y[t], other.y[t], sizeof (y[t])) != 0)
            return false;
    }
    return true;
}

juce::Rectangle<float> AnalyserTraceShape::changedArea (const AnalyserTraceShape& a, const AnalyserTraceShape& b,
                                                        juce::Rectangle<float> plot) noexcept
{
    juce::Rectangle<float> area;
    // Each strip covers points first..last inclusive, so neighbouring strips share an edge point:
    // 0..16, then 16..32.
    for (int first = 0; first < points - 1; first += segmentsPerStrip)
    {
        const int last = juce::jmin (first + segmentsPerStrip, points - 1); // the strip's last point
        // Starts inverted; only a changed trace widens it.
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
            // Spans both the old and the new line over the whole strip, which covers the fill
            // between them.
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
        // Strips that end up empty after clipping to the plot are dropped; the others grow a
        // single union.
        if (! strip.isEmpty())
            area = area.isEmpty() ? strip : area.getUnion (strip);
    }
    return area;
}
