#pragma once

#include "RecordedPaint.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps what a child control drew as a RecordedPaint, so that while only what lies behind it
    moves (the analyser traces behind the band panel's translucent cards) the control is blended
    again from the recording instead of drawn: the pixels are those a direct paint gives, at a
    fraction of the cost. Any repaint of the control or of one of its own children throws the
    recording away, so a control that changes shows its new state on the next paint.

    The recording is used only while the editor's flag allows it (the frame moved nothing but
    the traces: a theme fade repaints the editor, not each control) and where the control's
    pixels fall on whole device pixels (a translation, as at 100 % zoom); any other paint draws
    the control directly. */
class ChildImageCache : public juce::CachedComponentImage
{
public:
    ChildImageCache (juce::Component& c, const bool& mayReuse) noexcept : owner (c), reuseAllowed (mayReuse) {}

    /** Gives each control its own cache, which replays its recording only while mayReuse is set. */
    static void attachTo (std::initializer_list<juce::Component*> controls, const bool& mayReuse);

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override { recording.clear(); }

    /** Whether the last paint replayed the recording rather than drawing the control. */
    bool lastPaintReused() const noexcept { return reused; }

private:
    juce::Component& owner;
    const bool& reuseAllowed;
    RecordedPaint recording;
    juce::Rectangle<int> recordedBounds;
    juce::Point<int> recordedOffset;
    bool reused = false;
};
