#pragma once

#include "AnalyserTraceShape.h"
#include "PremiumLook.h"

#include <map>
#include <vector>

class Editor;

/** Asks, once per frame, for a repaint of exactly what the frame changed, and of nothing when
    nothing did. It keeps what the editor's painters were last asked to show and compares the
    frame's state with it:
    - the theme or the size: the whole editor;
    - anything the display, the band panel or the settings card draws (bands, their displayed
      state and live gains, the selection, the view, the phase mode, the analyser's settings):
      the display;
    - only the analyser traces: the strips of the plot where they moved (the traces are drawn
      in any part of the plot exactly as a whole paint draws them);
    - the input levels: the meters;
    - a control's animation (hover glow, toggle fade, knob glide): that control.
    Controls repaint themselves when their own value or text changes. */
class FrameRepaints
{
public:
    explicit FrameRepaints (Editor& e) : editor (e) {}

    /** Compares the frame's state with the last one asked for and repaints the differences.
        Allocates nothing once every animated control has been seen. */
    void repaintChanges();

    /** Set while the last frame moved the analyser traces and changed nothing else the editor
        draws itself. */
    bool onlyTracesMoved = false;

    /** Whether the controls and the band panel's cards may be replayed from their recordings
        (ChildImageCache, BandPanelRecording); cleared, all of them are drawn directly. */
    bool controlsMayReplay = true;

    /** The repaint requests of the last frame: 0 when it changed nothing. */
    int requestsOfLastFrame() const noexcept { return requests; }

    /** When set, the editor areas asked for (in editor pixels) are added to it as well: a bench
        paints them as the window would. */
    juce::RectangleList<int>* areasAskedFor = nullptr;

private:
    void appendDisplayState (std::vector<float>& out) const;
    void repaintDesignArea (juce::Rectangle<float> area);

    Editor& editor;
    std::vector<float> display, displayNow;
    float meterLevels[2] {};
    float themeMix = -1.0f;
    int width = -1, height = -1;
    AnalyserTraceShape traces, tracesNow;

    struct Animation
    {
        float hover, position, toggle;
    };
    std::map<juce::Component*, Animation> controls;
    int requests = 0;
};
