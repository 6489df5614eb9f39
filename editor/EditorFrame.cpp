#include "Editor.h"

using qiv::ui::easeToward;

void Editor::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    if (! isShowing())
    {
        // Hidden: the audio thread stops feeding the analyser and no band stays soloed.
        processor.engine.editorShowing.store (false);
        processor.engine.auditionBand.store (-1);
        lastTickTime = now;
        return;
    }

    processor.engine.editorShowing.store (true);

    if (! firstShowDone)
    {
        firstShowDone = true;
        processor.editorZoom.store (100);
        setSize (1280, 820);
    }

    const double dt = juce::jlimit (0.001, 0.05, (now - lastTickTime) / 1000.0);
    lastTickTime = now;

    // A tick whose paint would follow a long paint too closely updates the frame's state but
    // leaves the repaint to a later tick, so input events always get through.
    repaintFrame = paintThrottle.mayRepaint (now);
    advanceFrame (dt);
}

void Editor::advanceFrame (double dt)
{
    dt = juce::jlimit (0.0, 0.1, dt);
    auto& engine = processor.engine;
    const bool firLive = processor.linearActive.load();

    // Band panel slide; it holds still while a node or range handle is dragged.
    {
        const bool open = bandPanelOpen && getBandParameterValue (processor, selectedBand, "enabled") > 0.5f
                          && isBandInRouteView (selectedBand);
        const float target = open ? 1.0f : 0.0f;
        float next = easeToward (bandPanelAnim, target, 18.0, dt);
        if (! dragging && std::abs (next - bandPanelAnim) > 0.00001f)
        {
            if (std::abs (next - target) <= 0.0001f)
                next = target;
            bandPanelAnim = next;
            resized();
        }
    }

    {
        const float target = processor.uiDarkTheme.load() ? 1.0f : 0.0f;
        auto& mix = lookAndFeel.themeMix;
        mix = easeToward (mix, target, 11.0, dt);
        if (std::abs (mix - target) <= 0.001f)
            mix = target;
    }

    for (int j = 0; j < qiv::numBands; ++j)
    {
        auto& v = bandVisuals[j];
        auto value = [this, j] (const char* suffix) { return getBandParameterValue (processor, j, suffix); };
        const float lnF = std::log (value ("freq"));
        const float gain = value ("gain");
        if (! v.initialised)
        {
            // Nodes open where their parameters are, with no glide from 1 kHz, 0 dB.
            v.lnFreq = lnF;
            v.gain = gain;
            v.initialised = true;
        }
        const bool selected = j == selectedBand;
        const double moveRate = dragging && selected ? 45.0 : 25.0;
        v.lnFreq = easeToward (v.lnFreq, lnF, moveRate, dt);
        v.gain = easeToward (v.gain, gain, moveRate, dt);
        const bool inView = value ("enabled") > 0.5f && isBandInRouteView (j);
        v.visibility = easeToward (v.visibility, inView ? 1.0f : 0.0f, 17.0, dt);
        v.hover = easeToward (v.hover, hoveredBand == j ? 1.0f : 0.0f, 18.0, dt);
        v.range = easeToward (v.range, value ("range"), rangeDrag && selected ? 45.0 : 25.0, dt);
        const bool dynamicShown = ! firLive && value ("dynamic") > 0.5f;
        v.dynIndicator = easeToward (v.dynIndicator, dynamicShown ? 1.0f : 0.0f, 17.0, dt);
    }

    // Meters: fast rise, slow fall, floor at -60 dB.
    for (int c = 0; c < 2; ++c)
    {
        const float peak = engine.meters.inputPeak[c].load (std::memory_order_relaxed);
        const float target = peak > 0.0f ? juce::jmax (20.0f * std::log10 (peak), -60.0f) : -60.0f;
        meterLevels[c] = easeToward (meterLevels[c], target, target > meterLevels[c] ? 35.0 : 5.0, dt);
    }

    auto& analysis = spectrumAnalysis;
    analysis.setFftSize (processor.analyserResolution.load());
    analysis.sampleRate = juce::jlimit (8000.0, 384000.0, engine.currentSampleRate.load());
    const int speed = processor.analyserSpeed.load();
    const bool freeze = analyserControls.freezeButton.getToggleState();
    engine.analyser.drain ([&] (const qiv::AnalyserFrame& frame) { analysis.collectFrame (frame, freeze, speed); });

    smoothAnalyserDisplay (dt);

    for (int j = 0; j < qiv::numBands; ++j)
        liveBandGain[j] = easeToward (liveBandGain[j], engine.meters.bandGainDb[j].load (std::memory_order_relaxed),
                                      30.0, dt);

    lookAndFeel.advanceAnimations (dt);
    refreshControls();

    // Only what this frame changed is repainted; a frame that changed nothing paints nothing.
    if (repaintFrame)
        frameRepaints.repaintChanges();
}

void Editor::smoothAnalyserDisplay (double dt)
{
    if (analyserControls.freezeButton.getToggleState())
        return; // the display holds still
    spectrumAnalysis.smoothDisplay (dt, processor.engine.currentSampleRate.load(),
                                    qiv::SpectrumAnalysis::spreadOctaves (processor.analyserWidth.load()));
}
