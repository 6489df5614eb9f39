/*
 * Maps frequencies to plot x positions, tests bands against the route view, places the selected
 * band's range handle, and closes an open drag's gestures.
 */
#include "Editor.h"

float Editor::frequencyToX (float hz) const
{
    const float f = juce::jlimit (20.0f, 20000.0f, hz);
    // Clamped to 20 Hz … 20 kHz, then mapped logarithmically across the plot; 1 kHz lands at ln 50
    // / ln 1000 ≈ 0.566 of the width.
    return plotArea.getX() + plotArea.getWidth() * std::log (f / 20.0f) / std::log (1000.0f);
}

bool Editor::isBandInRouteView (int band) const
{
    // A routeFilter of 0 shows every band; 1 to 3 match routes 0 to 2.
    return routeFilter == 0 || (int) getBandParameterValue (processor, band, "route") == routeFilter - 1;
}

juce::Point<float> Editor::rangeHandlePosition() const
{
    const auto& v = bandVisuals[selectedBand];
    const auto& p = plotArea;
    const float c = p.getY() + p.getHeight() * 0.5f;
    const float n = c - v.gain / 48.0f * p.getHeight();
    // 48 dB spans the plot height, so a gain of +6 with a range of −6 puts the node H/8 above
    // centre and the handle at centre.
    float h = c - (v.gain + v.range) / 48.0f * p.getHeight();

    // Keep the handle clear of the node and inside the plot.
    if (std::abs (h - n) < 20.0f)
        h = v.range > 0.0f ? n - 20.0f : n + 20.0f;
    if (h < p.getY() + 10.0f)
        h = p.getY() + 10.0f;
    else
        h = juce::jmin (h, p.getBottom() - 10.0f);
    if (std::abs (h - n) < 18.0f)
        h = c > n ? n + 20.0f : n - 20.0f;

    return { frequencyToX (std::exp (v.lnFreq)), h };
}

void Editor::endDrag()
{
    if (! dragging)
        return;
    // Every begun gesture is ended exactly once.
    auto end = [this] (const char* suffix)
    {
        processor.apvts.getParameter (bandParameterId (selectedBand, suffix))->endChangeGesture();
    };
    if (rangeDrag)
        end ("range");
    else
    {
        end ("freq");
        end ("gain");
    }
    dragging = false;
    rangeDrag = false;
}
