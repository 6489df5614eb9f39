#pragma once

#include "AnalyserTraceShape.h"
#include "FastFill.h"
#include "KeptPaint.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class Editor;

/** One filled shape of the display's curves, in design units; the paint fills them in order. */
struct CurveShape
{
    juce::Path path;
    juce::Colour colour;
    fastfill::KeptShape kept; // its edge table, while the shape and the zoom stay
};

/** What the editor's paint reuses from frame to frame, so that a frame draws only what moved.

    The backdrop image holds, in device pixels, everything below the analyser traces that changes
    only with the theme, the size and the analyser's settings: the window gradient, the display's
    backdrop and grid, the frequency labels and the header. It is drawn whole when one of those
    inputs changes; the paint copies it, draws the traces over it in the part being painted, and
    the rest over them, in the order the editor always has.

    The curve shapes (route curves, live curves, dynamic zones) are rebuilt only when something
    they are drawn from changed: a band's displayed state, its parameters, the live gains, the
    phase mode, the view or the theme. */
class PaintCache
{
public:
    /** Brings the backdrop image up to date and draws it. g is the editor's own context, before
        the design-space scale is applied. */
    void drawBackdrop (juce::Graphics& g, Editor& editor);

    /** The curve shapes for the editor's current state, stroked for the context's pixel scale. */
    std::vector<CurveShape>& curves (Editor& editor, float pixelScale);

    /** Fills the curve shapes into g (the editor's context after its design scale), clipped to
        the plot's clip plotClip: replayed from a recording while they stay as they were and the
        analyser traces move beneath them. */
    void drawCurves (juce::Graphics& g, Editor& editor, juce::Rectangle<int> plotClip);

    /** Editor::paintDisplay into g (the editor's context after its design scale), or a replay
        of what it drew while nothing it draws from changed and only the analyser traces move
        beneath it. */
    void drawDisplay (juce::Graphics& g, Editor& editor);

    /** Whether the last drawDisplay replayed the display. */
    bool displayReplayed() const noexcept { return replayedDisplay; }

    /** Whether the last drawCurves replayed them. */
    bool curvesReplayed() const noexcept { return replayedCurves; }

private:
    juce::Image backdrop;
    std::vector<float> backdropKey, backdropKeyNow;
    juce::Image composed; // the backdrop with traces that stood still
    bool composedValid = false;
    AnalyserTraceShape tracesNow, tracesPainted;

    /** The analyser traces into g (the editor's context before its design scale), clipped to the plot. */
    static void drawTraces (juce::Graphics& g, Editor& editor);

    std::vector<CurveShape> curveShapes;
    std::vector<float> curveKey, curveKeyNow;
    KeptPaint keptCurves;
    bool replayedCurves = false;

    KeptPaint keptDisplay;
    std::vector<float> displayKey;
    bool replayedDisplay = false;
};

/** Appends every value the display's curves are drawn from to out. */
void appendCurveInputs (const Editor& editor, std::vector<float>& out);

/** Appends every value Editor::paintDisplay draws from to out. */
void appendDisplayInputs (const Editor& editor, std::vector<float>& out);

/** Appends every value the backdrop image depends on besides the traces' course to out. */
void appendBackdropInputs (const Editor& editor, std::vector<float>& out);
