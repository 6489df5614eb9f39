#pragma once

#include <juce_core/juce_core.h>

/** Texts and rules of the band list and the band editor's readouts. Every number reaching
    them is a raw parameter or meter value (Hz, dB, plain Q), never an eased display copy. */
namespace bandpanel
{
/** The list shows this many rows; further enabled bands are reached by scrolling. */
constexpr int visibleRows = 5;
/** Design units from the card's top to the first row, and from one row to the next. */
constexpr float firstRowTop = 69.0f;
constexpr float rowPitch = 25.0f;

/** First visible row for a stored scroll: never negative, and never so far down that
    fewer than five rows stay filled while there are more than five bands. */
int clampScroll (int scroll, int enabledCount) noexcept;

/** "85", "85.5" below 1 kHz (general form, up to six significant digits); "1.0k", "12.5k" above. */
juce::String frequencyText (float hz);

/** "+2.0", "0.0", "-1.5": a plus sign only for a gain above zero. */
juce::String gainText (float db);

/** Q with two decimals: 0.7071 reads "0.71". */
juce::String qText (float q);

/** "ST", "M", "S" for route 0, 1, 2; empty for anything else. */
juce::String routeShortName (int route);

/** "3 / 32": enabled bands out of all bands. */
juce::String countText (int enabledCount);

/** "DET -12.3 dB / DYN -4.0 dB" for a detector level and a live gain change, both dB. */
juce::String detectorReadout (float detectorDb, float liveGainDb);

/** Share of the live-gain bar that a gain change fills: its magnitude over 24 dB, 0..1. */
float liveGainFraction (float liveGainDb) noexcept;
} // namespace bandpanel
