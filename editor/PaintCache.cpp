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
    const bool rebuilt = backdrop.getWidth() != w || backdrop.getHeight() != h || backdropKeyNow != backdropKey;
    if (rebuilt)
    {
        // Opaque: the window pixel format on a 24-bit display, so the copy is a plain memory copy there.
        backdrop = juce::Image (juce::Image::RGB, w, h, true);
        juce::Graphics layer (backdrop);
        layer.addTransform (juce::AffineTransform::scale (pixels * e.uiScale));
        e.paintBackdropLayer (layer);
    }
    std::swap (backdropKey, backdropKeyNow);

    // The traces over it, in any part of the plot as a paint of the whole window draws them, so
    // only the part being painted costs. Traces that stood still since the last paint are drawn
    // once into a copy of the backdrop (in the same device pixels, so the same pixels), which
    // the paints copy while they stay: a whole repaint at rest then draws no trace.
    tracesNow.measure (e);
    const bool still = ! rebuilt && tracesNow.sameAs (tracesPainted);
    tracesPainted = tracesNow;
    if (! still)
        composedValid = false;
    else if (! composedValid)
    {
        composed = backdrop.createCopy();
        juce::Graphics layer (composed);
        layer.addTransform (juce::AffineTransform::scale (pixels));
        drawTraces (layer, e);
        composedValid = true;
    }

    const auto& image = composedValid ? composed : backdrop;
    if (pixels == 1.0f)
    {
        if (! fastfill::copyOpaqueImage (g, image))
            g.drawImageAt (image, 0, 0);
    }
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / pixels));
    if (! composedValid)
        drawTraces (g, e);
}

void PaintCache::drawTraces (juce::Graphics& g, Editor& e)
{
    const auto& P = e.plotArea;
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (e.uiScale));
    g.reduceClipRegion (juce::roundToInt (P.getX()), juce::roundToInt (P.getY()), juce::roundToInt (P.getWidth()),
                        juce::roundToInt (P.getHeight()));
    if (! g.isClipEmpty())
        e.paintAnalyserTraces (g);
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
