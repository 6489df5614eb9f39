#pragma once

#include "KeptPaint.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps what a child control drew as a KeptPaint and blends it again instead of drawing the
    control, while the control stays as it was: the pixels are those a direct paint gives,
    whatever lies behind the control (the analyser traces move behind the band panel's
    translucent cards on every frame), at a fraction of the cost.

    Any repaint of the control or of one of its own children throws the recording away, and so
    does a change of the look's theme blend (lookKey), which repaints the editor rather than each
    control, or of the control's place. Only while mayReuse is set; otherwise, and wherever a
    replay could not be exact, the control is drawn directly. */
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
    KeptPaint kept;
    std::vector<float> key;
    bool reused = false;
};
