/*
 * Once per frame, repaintChanges flattens what the painters depend on into float vectors and
 * snapshots: display state, analyser traces, meter levels and each control's animation. It
 * compares them with what was last asked for and repaints only the regions that differ. shown
 * decides whether a float difference is visible, and repaintDesignArea turns design units into
 * editor pixels and counts each request. The stored display, meter and animation values are
 * replaced only when a repaint is asked for them, so changes too small to see add up until they
 * show.
 */
#include "FrameRepaints.h"
#include "Editor.h"

#include <cmath>

void FrameRepaints::appendDisplayState (std::vector<float>& out) const
{
    const auto& e = editor;
    const auto& p = e.processor;
    appendCurveInputs (e, out);
    appendBackdropInputs (e, out);
    for (const auto& v : e.bandVisuals)
        out.push_back (v.hover);
    // The band editor's detector readout, only while the panel shows it.
    out.push_back (e.bandPanelAnim > 0.01f ? p.engine.meters.detectorDb[e.selectedBand].load (std::memory_order_relaxed)
                                          : 0.0f);
    out.push_back (e.bandPanelAnim);
    out.push_back ((float) e.bandListScroll);
    out.push_back (e.settingsOpen ? 1.0f : 0.0f);
    out.push_back (p.rawGlobal (globalBypass));
    // Only whether a band is being auditioned, not which one.
    out.push_back (p.engine.auditionBand.load (std::memory_order_relaxed) >= 0 ? 1.0f : 0.0f);
    out.push_back (e.analyserControls.freezeButton.getToggleState() ? 1.0f : 0.0f);
}

namespace
{
/** Eased values approach their targets ever more slowly (a value easing to 0 takes seconds to
    pass through the smallest floats): a change this small shows nowhere, so it repaints nothing
    until, added up since the last paint, it is larger. */
constexpr float invisibleChange = 1.0e-6f;

bool shown (float painted, float now) noexcept
{
    // A NaN fails the <= test and so differs from any number, but two NaNs count as unchanged.
    return ! (std::abs (now - painted) <= invisibleChange) && ! (std::isnan (now) && std::isnan (painted));
}

bool anyShown (const std::vector<float>& painted, const std::vector<float>& now) noexcept
{
    // The first frame finds display empty, so a size mismatch counts as a change.
    if (painted.size() != now.size())
        return true;
    for (size_t i = 0; i < now.size(); ++i)
        if (shown (painted[i], now[i]))
            return true;
    return false;
}
} // namespace

void FrameRepaints::repaintDesignArea (juce::Rectangle<float> area)
{
    // Scaled to editor pixels and rounded outward, so a partly covered pixel is repainted too.
    const auto pixels = (area * editor.uiScale).getSmallestIntegerContainer();
    editor.repaint (pixels);
    ++requests;
    if (areasAskedFor != nullptr)
        areasAskedFor->add (pixels);
}

void FrameRepaints::repaintChanges()
{
    auto& e = editor;
    requests = 0;
    const float h = e.contentHeight;

    displayNow.clear();
    appendDisplayState (displayNow);
    tracesNow.measure (e);

    // width, height and themeMix start at -1, so the first frame repaints the whole editor.
    const bool resized = e.getWidth() != width || e.getHeight() != height;
    const bool tracesMove = ! tracesNow.sameAs (traces);
    const bool metersMove = shown (meterLevels[0], e.meterLevels[0]) || shown (meterLevels[1], e.meterLevels[1]);
    onlyTracesMoved = false;
    if (shown (themeMix, e.lookAndFeel.themeMix) || resized)
    {
        e.repaint();
        ++requests;
        if (areasAskedFor != nullptr)
            areasAskedFor->add (e.getLocalBounds());
        // Swapping rather than copying keeps both vectors' storage; displayNow is cleared next
        // frame.
        displayNow.swap (display);
        themeMix = e.lookAndFeel.themeMix;
    }
    else
    {
        if (anyShown (display, displayNow))
        {
            // The display area, from y 40 to the content height; it overlaps the meter strip at x
            // 1238.
            repaintDesignArea ({ 0.0f, 40.0f, 1240.0f, h - 40.0f });
            displayNow.swap (display);
        }
        else if (tracesMove)
        {
            onlyTracesMoved = true;
            // Only when the display was not repainted, since that repaint already covers the plot.
            repaintDesignArea (AnalyserTraceShape::changedArea (traces, tracesNow, e.plotArea));
        }

        if (metersMove)
            repaintDesignArea ({ 1238.0f, 40.0f, 42.0f, h - 40.0f });
    }

    width = e.getWidth();
    height = e.getHeight();
    traces = tracesNow;
    if (metersMove)
    {
        meterLevels[0] = e.meterLevels[0];
        meterLevels[1] = e.meterLevels[1];
    }

    // Controls whose look is easing (hover glow, toggle fade, knob glide) since they were last drawn.
    for (const auto& [control, state] : e.lookAndFeel.animationRecords())
    {
        const Animation now { state.hover, state.position, state.toggle };
        // A control seen for the first time is inserted with its current state and repainted once;
        // the map allocates only then.
        auto [entry, added] = controls.try_emplace (control, now);
        const auto& painted = entry->second;
        if (added || shown (painted.hover, now.hover) || shown (painted.position, now.position)
            || shown (painted.toggle, now.toggle))
        {
            control->repaint();
            ++requests;
            if (areasAskedFor != nullptr && control->isShowing())
                areasAskedFor->add (e.getLocalArea (control, control->getLocalBounds()));
            entry->second = now;
        }
    }
}
