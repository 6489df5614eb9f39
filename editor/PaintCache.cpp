#include "PaintCache.h"
#include "Editor.h"

void appendCurveInputs (const Editor& e, std::vector<float>& out)
{
    const auto& p = e.processor;
    const auto& meters = p.engine.meters;
    out.push_back (e.plotArea.getX());
    out.push_back (e.plotArea.getY());
    out.push_back (e.plotArea.getWidth());
    out.push_back (e.plotArea.getHeight());
    out.push_back (e.lookAndFeel.themeMix);
    out.push_back ((float) e.routeFilter);
    out.push_back ((float) e.selectedBand);
    out.push_back (e.bandPanelOpen ? 1.0f : 0.0f);
    out.push_back ((float) p.engine.currentSampleRate.load (std::memory_order_relaxed));
    out.push_back (p.linearActive.load (std::memory_order_relaxed) ? 1.0f : 0.0f);
    out.push_back (p.naturalActive.load (std::memory_order_relaxed) ? 1.0f : 0.0f);
    for (int b = 0; b < qiv::numBands; ++b)
    {
        for (int k = 0; k < numBandParams; ++k)
            out.push_back (p.rawBand (b, (BandParam) k));
        const auto& v = e.bandVisuals[b];
        for (float x : { v.lnFreq, v.gain, v.visibility, v.dynIndicator, v.range, e.liveBandGain[b] })
            out.push_back (x);
        for (int k = 0; k < qiv::numCells; ++k)
            out.push_back (meters.cellGainDb[b][k].load (std::memory_order_relaxed));
    }
}

void appendDisplayInputs (const Editor& e, std::vector<float>& out)
{
    const auto& p = e.processor;
    appendCurveInputs (e, out);
    for (const auto& v : e.bandVisuals)
        out.push_back (v.hover);
    for (float v : { e.contentHeight, e.uiScale, e.bandPanelAnim, (float) e.getWidth(), (float) e.getHeight(),
                     p.rawGlobal (globalBypass), p.engine.auditionBand.load (std::memory_order_relaxed) >= 0 ? 1.0f : 0.0f,
                     e.analyserControls.freezeButton.getToggleState() ? 1.0f : 0.0f })
        out.push_back (v);
}

void appendBackdropInputs (const Editor& e, std::vector<float>& out)
{
    const auto& p = e.processor;
    out.push_back ((float) e.getWidth());
    out.push_back ((float) e.getHeight());
    out.push_back (e.uiScale);
    out.push_back (e.contentHeight);
    out.push_back (e.lookAndFeel.themeMix);
    // The badge's text, and the traces' scale (a change moves every point).
    out.push_back ((float) p.analyserLift.load (std::memory_order_relaxed));
    out.push_back ((float) p.analyserWidth.load (std::memory_order_relaxed));
    out.push_back ((float) p.analyserRange.load (std::memory_order_relaxed));
    out.push_back ((float) p.analyserTilt.load (std::memory_order_relaxed));
    for (const auto* toggle : { &e.analyserControls.preButton, &e.analyserControls.postButton,
                                &e.analyserControls.scButton })
        out.push_back (toggle->getToggleState() ? 1.0f : 0.0f);
}

void PaintCache::drawBackdrop (juce::Graphics& g, Editor& e)
{
    const float pixels = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::roundToInt ((float) e.getWidth() * pixels), h = juce::roundToInt ((float) e.getHeight() * pixels);
    if (w <= 0 || h <= 0)
        return;

    backdropKeyNow.clear();
    backdropKeyNow.push_back (pixels);
    appendBackdropInputs (e, backdropKeyNow);
    tracesNow.measure (e);

    const auto layerScale = juce::AffineTransform::scale (pixels * e.uiScale);
    const bool tracesMoved = ! tracesNow.sameAs (backdropTraces);
    if (backdrop.getWidth() != w || backdrop.getHeight() != h || backdropKeyNow != backdropKey
        || (drawnInStrips && ! tracesMoved))
    {
        drawnInStrips = false;
        // Opaque: the window pixel format on a 24-bit display, so the copy is a plain memory copy there.
        backdrop = juce::Image (juce::Image::RGB, w, h, true);
        juce::Graphics layer (backdrop);
        layer.addTransform (layerScale);
        e.paintBackdropLayer (layer);
    }
    else if (tracesMoved)
    {
        drawnInStrips = true;
        // Only where the traces moved: everything else in the image is as it would be drawn now.
        // A pixel on the moved area's edge may come out a level or two apart from a whole paint
        // (edges beyond a clip are clamped into it); the paint after the traces came to rest
        // draws the image whole again, so a still display is exactly what a whole paint makes.
        const auto moved = AnalyserTraceShape::changedArea (backdropTraces, tracesNow, e.plotArea);
        juce::Graphics layer (backdrop);
        layer.reduceClipRegion (moved.transformedBy (layerScale).getSmallestIntegerContainer());
        layer.addTransform (layerScale);
        e.paintBackdropLayer (layer);
    }
    std::swap (backdropKey, backdropKeyNow);
    backdropTraces = tracesNow;

    if (pixels == 1.0f)
        g.drawImageAt (backdrop, 0, 0);
    else
        g.drawImageTransformed (backdrop, juce::AffineTransform::scale (1.0f / pixels));
}

std::vector<CurveShape>& PaintCache::curves (Editor& e, float pixelScale)
{
    curveKeyNow.clear();
    curveKeyNow.push_back (pixelScale);
    appendCurveInputs (e, curveKeyNow);
    if (curveKeyNow != curveKey || curveKey.empty())
    {
        curveShapes.clear();
        e.buildDisplayCurves (curveShapes, pixelScale);
        std::swap (curveKey, curveKeyNow);
    }
    return curveShapes;
}

void PaintCache::drawCurves (juce::Graphics& g, Editor& e, juce::Rectangle<int> plotClip)
{
    auto& shapes = curves (e, g.getInternalContext().getPhysicalPixelScaleFactor());
    auto fillShapes = [&shapes, plotClip] (juce::Graphics& cg)
    {
        for (auto& shape : shapes)
        {
            cg.setColour (shape.colour);
            if (! shape.kept.fill (cg, shape.path, plotClip))
                fastfill::fillPath (cg, shape.path);
        }
    };
    replayedCurves = false;
    if (! e.frameRepaints.controlsMayReplay)
    {
        fillShapes (g);
        return;
    }
    // Recorded within the whole plot's clip, as a whole paint fills the shapes; curveKey holds
    // everything they are drawn from, the pixel scale among it.
    keptCurves.paint (g, curveKey, plotClip, e.getTopLevelComponent()->getLocalPoint (&e, juce::Point<int>()),
                      fillShapes);
    replayedCurves = keptCurves.lastPaintReused();
}

void PaintCache::drawDisplay (juce::Graphics& g, Editor& e)
{
    replayedDisplay = false;
    if (! e.frameRepaints.controlsMayReplay)
    {
        e.paintDisplay (g);
        return;
    }
    displayKey.clear();
    displayKey.push_back (g.getInternalContext().getPhysicalPixelScaleFactor());
    appendDisplayInputs (e, displayKey);
    // Everything the display draws lies below the header and left of the meters; recorded
    // within that area, as a whole paint draws it.
    const juce::Rectangle<int> area (0, 40, 1240, (int) std::ceil (e.contentHeight) - 40);
    keptDisplay.paint (g, displayKey, area, e.getTopLevelComponent()->getLocalPoint (&e, juce::Point<int>()),
                       [&e] (juce::Graphics& dg) { e.paintDisplay (dg); });
    replayedDisplay = keptDisplay.lastPaintReused();
}
