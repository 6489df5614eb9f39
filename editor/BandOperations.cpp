#include "DisplayMapping.h"
#include "Editor.h"
#include "processor/ParameterGestures.h"

namespace
{
/** Writes a global parameter's normalised value as one complete host gesture. */
void setGlobalNormalised (Processor& processor, const char* id, float normalised)
{
    setNormalisedWithGesture (*processor.apvts.getParameter (id), normalised);
}
} // namespace

void Editor::selectBand (int band)
{
    bandPanelOpen = true;
    processor.engine.auditionBand.exchange (-1);
    endDrag();
    selectedBand = juce::jlimit (0, qiv::numBands - 1, band);

    // Keep the selected band inside the five visible rows of the band list.
    const auto bands = enabledBands();
    const auto it = std::find (bands.begin(), bands.end(), selectedBand);
    if (it != bands.end())
    {
        const int i = (int) std::distance (bands.begin(), it);
        if (i < bandListScroll)
            bandListScroll = i;
        else if (i > bandListScroll + 4)
            bandListScroll = i - 4;
    }

    bind();
    resized();
    repaint();
}

void Editor::addBandAt (juce::Point<float> designPoint)
{
    int band = -1;
    for (int b = 0; b < qiv::numBands && band < 0; ++b)
        if (getBandParameterValue (processor, b, "enabled") < 0.5f)
            band = b;
    if (band < 0)
        return; // all 32 bands in use

    // Bound first, so the controls show the new band as its values arrive.
    selectBand (band);

    // Threshold, range, attack, release and slope stay as the band last had them.
    const auto values = bandValuesAt (plotArea, designPoint);
    setBandParameter (processor, band, "freq", values.frequencyHz);
    setBandParameter (processor, band, "gain", values.gainDb);
    setBandParameter (processor, band, "q", 1.0f);
    setBandParameter (processor, band, "type", 0.0f);
    setBandParameter (processor, band, "bypass", 0.0f);
    setBandParameter (processor, band, "dynamic", 0.0f);
    setBandParameter (processor, band, "spectral", 0.0f);
    setBandParameter (processor, band, "route", routeFilter > 0 ? (float) (routeFilter - 1) : 0.0f);

    // The node appears at its new place and fades in rather than gliding from the old one.
    auto& visual = bandVisuals[band];
    visual.visibility = 0.0f;
    visual.initialised = false;

    setBandParameter (processor, band, "enabled", 1.0f);

    // Again, now that the band is enabled and the list scroll can follow it.
    selectBand (band);
}

void Editor::removeSelectedBand()
{
    processor.engine.auditionBand.exchange (-1);
    endDrag();
    setBandParameter (processor, selectedBand, "enabled", 0.0f);

    for (int i = 1; i < qiv::numBands; ++i)
    {
        const int candidate = (selectedBand + i) % qiv::numBands;
        if (getBandParameterValue (processor, candidate, "enabled") > 0.5f)
        {
            selectBand (candidate);
            return;
        }
    }

    // No band left: the panel closes; the selection keeps pointing at the removed band.
    bandPanelOpen = false;
    refreshControls();
    repaint();
}

void Editor::setBandDynamicsMode (int mode)
{
    endDrag();

    if (mode == 1 || mode == 2)
    {
        // Dynamic and spectral bands act only at zero latency: leave the FIR modes now,
        // not at the processor's next timer tick.
        setGlobalNormalised (processor, "linear_request", 0.0f);
        setGlobalNormalised (processor, "phase", 0.0f);
        refreshControls();
        processor.refreshLatency();

        // A new dynamic band with its detector switched off would never move.
        if (processor.rawGlobal (globalScMode) == 1.0f)
            setGlobalNormalised (processor, "sc_mode", 0.0f);
    }

    setBandParameter (processor, selectedBand, "dynamic", mode == 1 ? 1.0f : 0.0f);
    setBandParameter (processor, selectedBand, "spectral", mode == 2 ? 1.0f : 0.0f);
    refreshControls();
}

void Editor::setPhaseMode (int mode)
{
    // The processor's own timer performs the latency hand-over once a kernel is ready.
    setGlobalNormalised (processor, "linear_request", mode == 2 ? 1.0f : 0.0f);
    setGlobalNormalised (processor, "phase", mode == 1 ? 1.0f : 0.0f);
    refreshControls();
}
