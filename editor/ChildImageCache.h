#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps what a child control drew in an image, so that while only what lies behind it moves
    (the analyser traces behind the band panel's translucent cards) the control is copied from
    the image instead of drawn again. Any repaint of the control or of one of its own children
    throws the image away, so a control that changes shows its new state on the next paint.

    The copy is used only while the editor's flag allows it (the frame moved nothing but the
    traces) and where the control's pixels fall on whole device pixels one to one (the
    context's pixel scale is 1), so that no resampling ever softens it. Blending a control's
    translucent edges as one layer can come out a few levels apart from drawing them one by one
    over what lies behind; any other paint draws the control directly, so a display at rest is
    exactly what a whole paint makes. */
class ChildImageCache : public juce::CachedComponentImage
{
public:
    ChildImageCache (juce::Component& c, const bool& mayReuse) noexcept : owner (c), reuseAllowed (mayReuse) {}

    /** Gives each control its own cache, which copies its image only while mayReuse is set. */
    static void attachTo (std::initializer_list<juce::Component*> controls, const bool& mayReuse);

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override { image = {}; }

    /** Whether the last paint copied the kept image rather than drawing the control. */
    bool lastPaintReused() const noexcept { return reused; }

private:
    juce::Component& owner;
    const bool& reuseAllowed;
    juce::Image image;
    bool valid = false, reused = false;
};
