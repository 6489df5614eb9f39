#include "BandPanelFormat.h"
#include "DisplayMapping.h"
#include "Editor.h"

// Mouse editing of the display. Every handler works in the 1280-wide design space: the event
// position is divided by the zoom before any hit test.

namespace
{
constexpr float nodeHitRadius = 18.0f;        // design units
constexpr float rangeHandleHitRadius = 12.0f; // design units
constexpr float bandListPowerIconWidth = 33.0f;

/** Writes a band parameter without a gesture of its own; the open drag's gesture covers it. */
void setWithinGesture (Processor& processor, int band, const char* suffix, float plainValue)
{
    auto* param = processor.apvts.getParameter (bandParameterId (band, suffix));
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

/** True when the point lies on the readout bubble as drawn. The bubble shows only while the panel is
    open for an enabled band in view; the panel can stay open after its band went away (an undo, host
    automation) or left the route view, and the empty place must then take presses like any other. */
bool isOnShownBubble (const Editor& editor, juce::Point<float> designPoint)
{
    const int b = editor.selectedBand;
    return editor.bandPanelOpen && getBandParameterValue (editor.processor, b, "enabled") > 0.5f
           && editor.isBandInRouteView (b) && editor.bandBubbleBounds().contains (designPoint);
}
} // namespace

int Editor::hitTestNode (juce::Point<float> designPoint) const
{
    const auto& p = plotArea;
    const float centreY = p.getY() + p.getHeight() * 0.5f;

    // Highest index first: of overlapping nodes the one drawn on top wins.
    for (int b = qiv::numBands - 1; b >= 0; --b)
    {
        if (getBandParameterValue (processor, b, "enabled") <= 0.5f)
            continue;
        if (routeFilter != 0 && (int) getBandParameterValue (processor, b, "route") + 1 != routeFilter)
            continue;

        const auto& v = bandVisuals[b];
        const juce::Point<float> node { frequencyToX (std::exp (v.lnFreq)),
                                        centreY - v.gain / 48.0f * p.getHeight() };
        if (node.getDistanceFrom (designPoint) < nodeHitRadius)
            return b;
    }
    return -1;
}

bool Editor::hitTestRangeHandle (juce::Point<float> designPoint) const
{
    if (! bandPanelOpen)
        return false;

    const int b = selectedBand;
    auto value = [this, b] (const char* suffix) { return getBandParameterValue (processor, b, suffix); };
    if (value ("enabled") <= 0.5f || processor.linearActive.load() || value ("dynamic") <= 0.5f)
        return false;

    if (! qiv::typeFollowsDetector ((int) value ("type")))
        return false;

    return isBandInRouteView (b) && rangeHandlePosition().getDistanceFrom (designPoint) < rangeHandleHitRadius;
}

void Editor::dragSelectedBandTo (juce::Point<float> designPoint)
{
    // The pointer itself becomes the band's frequency and gain, wherever on the node it grabbed.
    const auto values = bandValuesAt (plotArea, designPoint);
    setWithinGesture (processor, selectedBand, "freq", values.frequencyHz);
    setWithinGesture (processor, selectedBand, "gain", values.gainDb);
}

void Editor::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position / uiScale;
    hoveredBand = hitTestNode (p);
    if (hitTestRangeHandle (p))
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    else if (hoveredBand >= 0)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void Editor::mouseExit (const juce::MouseEvent&)
{
    hoveredBand = -1;
}

void Editor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position / uiScale;

    if (hitTestRangeHandle (p))
    {
        endDrag();
        dragging = true;
        rangeDrag = true;
        rangeDragStartRange = getBandParameterValue (processor, selectedBand, "range");
        rangeDragStartY = p.y;
        processor.apvts.getParameter (bandParameterId (selectedBand, "range"))->beginChangeGesture();
        return;
    }

    // The list rows as painted when the press came; grabbing a node below may scroll the list.
    const auto listBands = enabledBands();
    const int listScroll = bandpanel::clampScroll (bandListScroll, (int) listBands.size());

    const int node = hitTestNode (p);
    if (plotArea.contains (p) && node >= 0)
    {
        selectBand (node); // ends any open drag
        if (! dragging)
        {
            dragging = true;
            processor.apvts.getParameter (bandParameterId (node, "freq"))->beginChangeGesture();
            processor.apvts.getParameter (bandParameterId (node, "gain"))->beginChangeGesture();
        }
    }
    else if (plotArea.contains (p) && ! bandListArea.contains (p))
    {
        // A press on the empty display closes the band panel, unless it lands on the readout bubble.
        if (! isOnShownBubble (*this, p))
        {
            bandPanelOpen = false;
            processor.engine.auditionBand.exchange (-1);
            endDrag();
            refreshControls();
            repaint();
        }
    }

    // The band list: its five rows select a band, and a row's power icon also toggles its bypass.
    const auto& list = bandListArea;
    const float rowsTop = list.getY() + bandpanel::firstRowTop;
    if (bandPanelOpen && list.contains (p) && p.y >= rowsTop
        && p.y < rowsTop + bandpanel::rowPitch * (float) bandpanel::visibleRows)
    {
        const int row = listScroll + (int) ((p.y - rowsTop) / bandpanel::rowPitch);
        if (row >= 0 && row < (int) listBands.size())
        {
            const int b = listBands[(size_t) row];
            selectBand (b);
            if (p.x < list.getX() + bandListPowerIconWidth)
            {
                const bool bypassed = getBandParameterValue (processor, b, "bypass") > 0.5f;
                setBandParameter (processor, b, "bypass", bypassed ? 0.0f : 1.0f);
            }
        }
    }
}

void Editor::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.position / uiScale;
    if (rangeDrag)
    {
        // Up makes the range more positive, at the display's 48 dB per plot height.
        const float range = juce::jlimit (-24.0f, 24.0f,
                                          rangeDragStartRange + (rangeDragStartY - p.y) * 48.0f / plotArea.getHeight());
        setWithinGesture (processor, selectedBand, "range", range);
    }
    else if (dragging)
    {
        dragSelectedBandTo (p);
    }
}

void Editor::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void Editor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto p = e.position / uiScale;
    if (! plotArea.contains (p) || hitTestNode (p) >= 0 || hitTestRangeHandle (p))
        return;
    if (isOnShownBubble (*this, p))
        return;
    addBandAt (p);
}

void Editor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A sideways-only swipe carries no vertical step: it neither scrolls the list up nor selects a band.
    if (wheel.deltaY == 0.0f)
        return;

    const auto p = e.position / uiScale;
    if (bandListArea.contains (p))
    {
        // The upper limit depends on the number of enabled bands and is applied by the list's painter.
        bandListScroll = juce::jmax (0, wheel.deltaY < 0.0f ? bandListScroll + 1 : bandListScroll - 1);
        repaint();
        return;
    }

    const int node = hitTestNode (p);
    if (node < 0)
        return;
    selectBand (node);
    // Wheel up raises Q; a 0.5 step multiplies it by e.
    const float q = getBandParameterValue (processor, node, "q") * std::exp (2.0f * wheel.deltaY);
    setBandParameter (processor, node, "q", juce::jlimit (0.1f, 20.0f, q));
}
