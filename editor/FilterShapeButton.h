#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One filter-type button of the band editor; its face is a miniature response of its type. */
class FilterShapeButton : public juce::Button
{
public:
    FilterShapeButton();

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    /** Points of the miniature curve, evenly spaced in log frequency from 100 Hz to 10 kHz. */
    static constexpr int curvePoints = 25;

    /** The curve's level in dB at one point: the type at 1 kHz, Q 0.8, +6 dB (a Tilt Shelf
        spans ±3 dB), designed at 48 kHz as the audio path does, clamped to -12 … +10 dB. */
    static float curveDb (int type, int point) noexcept;

    int filterType = 0; // 0 Bell … 7 Tilt Shelf
};
