#include "FrameRepaints.h"
#include "Editor.h"

void FrameRepaints::appendDisplayState (std::vector<float>& out) const
{
    const auto& e = editor;
    const auto& p = e.processor;
    appendCurveInputs (e, out);
    appendBackdropInputs (e, out);
    for (const auto& v : e.bandVisuals)
        out.push_back (v.hover);
    out.push_back (p.engine.meters.detectorDb[e.selectedBand].load (std::memory_order_relaxed));
    out.push_back (e.bandPanelAnim);
    out.push_back ((float) e.bandListScroll);
    out.push_back (e.settingsOpen ? 1.0f : 0.0f);
    out.push_back (p.rawGlobal (globalBypass));
    out.push_back (p.engine.auditionBand.load (std::memory_order_relaxed) >= 0 ? 1.0f : 0.0f);
    out.push_back (e.analyserControls.freezeButton.getToggleState() ? 1.0f : 0.0f);
}

void FrameRepaints::repaintDesignArea (juce::Rectangle<float> area)
{
    editor.repaint ((area * editor.uiScale).getSmallestIntegerContainer());
    ++requests;
}

void FrameRepaints::repaintChanges()
{
    auto& e = editor;
    requests = 0;
    const float h = e.contentHeight;

    displayNow.clear();
    appendDisplayState (displayNow);
    tracesNow.measure (e);

    if (e.lookAndFeel.themeMix != themeMix || e.getWidth() != width || e.getHeight() != height)
    {
        e.repaint();
        ++requests;
    }
    else
    {
        const bool tracesMove = ! tracesNow.sameAs (traces);
        if (displayNow != display)
            repaintDesignArea ({ 0.0f, 40.0f, 1240.0f, h - 40.0f });
        else if (tracesMove)
            AnalyserTraceShape::forEachChangedStrip (traces, tracesNow, e.plotArea,
                                                     [this] (juce::Rectangle<float> strip) { repaintDesignArea (strip); });
        else if (tracesMoved)
            repaintDesignArea (e.plotArea); // once at rest, the traces are drawn whole again
        tracesMoved = tracesMove;

        if (e.meterLevels[0] != meterLevels[0] || e.meterLevels[1] != meterLevels[1])
            repaintDesignArea ({ 1238.0f, 40.0f, 42.0f, h - 40.0f });
    }

    themeMix = e.lookAndFeel.themeMix;
    width = e.getWidth();
    height = e.getHeight();
    std::swap (display, displayNow);
    traces = tracesNow;
    meterLevels[0] = e.meterLevels[0];
    meterLevels[1] = e.meterLevels[1];

    // Controls whose look is easing (hover glow, toggle fade, knob glide) since they were last drawn.
    for (const auto& [control, state] : e.lookAndFeel.animationRecords())
    {
        const Animation now { state.hover, state.position, state.toggle };
        auto [entry, added] = controls.try_emplace (control, now);
        if (added || entry->second != now)
        {
            control->repaint();
            ++requests;
            entry->second = now;
        }
    }
}
