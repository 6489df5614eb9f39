/*
 * Paints the band readout's small icon button. Its rounded face takes the accent colour while the
 * button is pressed or toggled on. On that face it draws either a headphone-shaped glyph or a
 * power glyph, whose colour follows the same state and the hover.
 */
#include "BandIcon.h"

#include "PremiumLook.h"

// The button's name depends on which glyph it shows.
BandIcon::BandIcon (bool showsAuditionGlyph)
    : juce::Button (showsAuditionGlyph ? "Audition selected band" : "Toggle band bypass"),
      auditionGlyph (showsAuditionGlyph)
{
}

void BandIcon::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    // Outside the editor's look (a plain host of the button) the light colours stand in.
    auto* look = dynamic_cast<qiv::ui::PremiumLook*> (&getLookAndFeel());
    const auto p = qiv::ui::PremiumLook::palette (look != nullptr ? look->themeMix : 0.0f);
    const bool lit = isDown || getToggleState();

    // Inset one unit on every side; jmax keeps the size from going negative on a button narrower
    // or shorter than two pixels.
    const juce::Rectangle<float> face (1.0f, 1.0f, juce::jmax (0.0f, (float) getWidth() - 2.0f),
                                       juce::jmax (0.0f, (float) getHeight() - 2.0f));
    g.setColour (lit ? p.accent : p.raised);
    g.fillRoundedRectangle (face, 5.0f);

    // White on a lit face, the accent colour on hover, dim otherwise.
    g.setColour (lit ? juce::Colours::white : (isHighlighted ? p.accent : p.textDim));
    const float cx = face.getCentreX(), cy = face.getCentreY();

    if (auditionGlyph)
    {
        juce::Path band;
        band.startNewSubPath (cx - 6.0f, cy + 2.0f);
        band.lineTo (cx - 6.0f, cy - 1.0f);
        // The headband arc; the two cups are filled at its lower ends.
        band.cubicTo (cx - 6.0f, cy - 9.0f, cx + 6.0f, cy - 9.0f, cx + 6.0f, cy - 1.0f);
        band.lineTo (cx + 6.0f, cy + 2.0f);
        g.strokePath (band, juce::PathStrokeType (1.5f));
        g.fillRoundedRectangle (cx - 7.0f, cy - 1.0f, 3.0f, 7.0f, 1.0f);
        g.fillRoundedRectangle (cx + 4.0f, cy - 1.0f, 3.0f, 7.0f, 1.0f);
    }
    else
    {
        // A ring open by one radian at the top, where the stem stands.
        juce::Path ring;
        // The ring is centred one unit below the face's centre.
        ring.addCentredArc (cx, cy + 1.0f, 5.5f, 5.5f, 0.0f, 0.5f, juce::MathConstants<float>::twoPi - 0.5f, true);
        g.strokePath (ring, juce::PathStrokeType (1.5f));
        // The stem runs from above the ring down to the face's centre, through the ring's gap.
        g.drawLine (cx, cy - 7.0f, cx, cy, 1.5f);
    }
}
