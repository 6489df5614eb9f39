#pragma once

#include "RecordedPaint.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps what a child control drew as a RecordedPaint and blends it again instead of drawing
    the control, while the control stays as it was: the pixels are those a direct paint gives,
    whatever lies behind the control (the analyser traces move behind the band panel's
    translucent cards on every frame), at a fraction of the cost.

    Any repaint of the control or of one of its own children throws the recording away, and so
    does a change of the look's theme blend (lookKey), which repaints the editor rather than each
    control. A control that changed is drawn directly once and recorded at its next paint, so
    one that animates from frame to frame is not recorded on every frame. Only where the
    control's pixels fall on whole device pixels (a translation, as at 100 % zoom) and while
    mayReuse is set; otherwise it is drawn directly. */
class ChildImageCache : public juce::CachedComponentImage
{
public:
    ChildImageCache (juce::Component& c, const bool& mayReuse, const float& lookKey) noexcept
        : owner (c), reuseAllowed (mayReuse), look (lookKey)
    {
    }

    /** Gives each control its own cache. */
    static void attachTo (std::initializer_list<juce::Component*> controls, const bool& mayReuse, const float& lookKey);

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override { invalidateAll(); }

    /** Whether the last paint replayed the recording rather than drawing the control. */
    bool lastPaintReused() const noexcept { return reused; }

private:
    juce::Component& owner;
    const bool& reuseAllowed;
    const float& look;
    RecordedPaint recording;
    // What the last paint drew with besides the control's own state.
    juce::Rectangle<int> paintedBounds;
    juce::Point<int> paintedOffset;
    float paintedLook = -1.0f;
    bool unchangedSincePaint = false;
    bool reused = false;
};
