/*
 * Draws each filter-type button's face as a miniature magnitude response of its type. curveDb
 * designs one biquad (two for the tilt shelf) at fixed settings and reads its level at one of
 * curvePoints log-spaced frequencies. paintButton draws the look-and-feel's button background,
 * then joins those levels into one stroked path, white while the button is toggled on.
 */
#include "FilterShapeButton.h"

#include "PremiumLook.h"
#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>

FilterShapeButton::FilterShapeButton() : juce::Button ("Filter shape") {}

float FilterShapeButton::curveDb (int type, int point) noexcept
{
    constexpr double sampleRate = 48000.0, centreHz = 1000.0, q = 0.8;
    // Log spacing: point 0 gives 100 Hz, the last point gives 100 * 100 = 10 kHz, and the middle
    // point 12 of 25 gives 100 * 10 = 1 kHz, the design centre.
    const double f = 100.0 * std::pow (100.0, (double) point / (double) (curvePoints - 1));

    double magnitude;
    // The tilt is a +3 dB high shelf cascaded with a -3 dB low shelf, so their magnitudes multiply
    // (their dB add).
    if (type == qiv::typeTiltShelf)
        magnitude = qiv::biquadMagnitude (qiv::designBiquad (qiv::typeHighShelf, centreHz, q, 3.0, sampleRate), f, sampleRate)
                    * qiv::biquadMagnitude (qiv::designBiquad (qiv::typeLowShelf, centreHz, q, -3.0, sampleRate), f, sampleRate);
    else
        magnitude = qiv::biquadMagnitude (qiv::designBiquad (type, centreHz, q, 6.0, sampleRate), f, sampleRate);

    // The 1e-12 floor keeps log10 finite where a notch reaches zero gain; that gives -240 dB,
    // which the clamp then lifts to -12.
    const double db = 20.0 * std::log10 (std::max (magnitude, 1e-12));
    return (float) juce::jlimit (-12.0, 10.0, db);
}

void FilterShapeButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    auto* look = dynamic_cast<qiv::ui::PremiumLook*> (&getLookAndFeel());
    // Under any other look-and-feel the palette of theme mix 0 is used and no background is drawn.
    const auto p = qiv::ui::PremiumLook::palette (look != nullptr ? look->themeMix : 0.0f);
    if (look != nullptr)
        look->drawButtonBackground (g, *this, p.raised, isHighlighted, isDown);

    // 24 dB over the plot height around the centre line: -12 dB reaches the bottom edge.
    const float x0 = 4.0f, y0 = 6.0f;
    // Margins of 4 px each side horizontally and 6 px vertically; jmax keeps the plot size
    // non-negative on a button smaller than its margins.
    const float w = juce::jmax ((float) getWidth() - 8.0f, 0.0f);
    const float h = juce::jmax ((float) getHeight() - 12.0f, 0.0f);
    const float yc = y0 + h * 0.5f;

    // Recomputed at every paint: 25 pure design calls are cheaper than keeping a cache in step.
    juce::Path curve;
    for (int i = 0; i < curvePoints; ++i)
    {
        const float x = x0 + (float) i * w / (float) (curvePoints - 1);
        // h / 24 pixels per dB: with h = 48, +10 dB sits 20 px above the centre line and -12 dB
        // lands 24 px below, on the bottom edge.
        const float y = yc - curveDb (filterType, i) * h / 24.0f;
        if (i == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }

    g.setColour (getToggleState() ? juce::Colours::white : p.text);
    g.strokePath (curve, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
