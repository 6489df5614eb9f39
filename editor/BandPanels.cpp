/*
 * Paints the band panel's list card and the band editor's two cards. Positions are fixed
 * design-unit offsets from each card's top-left corner, built by inCard. The editor cards are
 * split between paintBandEditorCards, for the fixed captions and labels, and
 * paintBandEditorReadouts, for the meter values, so the captions can be drawn without the live
 * values and the readouts drawn over them. Every value is read from raw band parameters and meters
 * at paint time, and paintBandList also writes a clamped bandListScroll back.
 */
#include "BandPanelFormat.h"
#include "DisplayPaint.h"
#include "Editor.h"

namespace
{
/** A rectangle given in design units from a card's top-left corner. */
juce::Rectangle<float> inCard (const juce::Rectangle<float>& card, float x, float y, float w, float h)
{
    // x and y are offsets from the card's corner; w and h are absolute sizes.
    return { card.getX() + x, card.getY() + y, w, h };
}
} // namespace

void Editor::paintBandList (juce::Graphics& g)
{
    const auto p = qiv::ui::PremiumLook::palette (lookAndFeel.themeMix);
    const auto& card = bandListArea;
    const float w = card.getWidth();
    const auto left = juce::Justification::left;

    lookAndFeel.drawPanel (g, card, 12.0f);

    const auto bands = enabledBands();
    const int count = (int) bands.size();

    drawTextInBox (g, "BANDS", inCard (card, 14, 12, 75, 22), 11.0f, p.text, left, true);
    drawTextInBox (g, bandpanel::countText (count), inCard (card, 86, 12, 85, 22), 10.0f, p.textDim, left, false);

    static const char* const headings[] = { "#", "Type", "Freq", "Gain", "Q", "Ch" };
    // These x offsets line up with the row columns below: Freq at 139, Gain at 190 and Q at 231.
    static const float headingX[] = { 33, 54, 139, 190, 231, 272 };
    for (int k = 0; k < 6; ++k)
        drawTextInBox (g, headings[k], inCard (card, headingX[k], 43, k == 1 ? 80.0f : 40.0f, 18), 9.0f, p.textDim,
                       left, false);

    g.setColour (p.outline);
    // The divider sits at 65, just above the first row's highlight, which starts at 68.
    g.drawHorizontalLine ((int) (card.getY() + 65.0f), card.getX() + 12.0f, card.getRight() - 12.0f);

    // Clamped on every paint, so a band disabled since the last paint leaves no empty rows. With 7
    // bands, a scroll of 4 becomes 2.
    bandListScroll = bandpanel::clampScroll (bandListScroll, count);

    for (int r = 0; r < bandpanel::visibleRows && bandListScroll + r < count; ++r)
    {
        const int b = bands[(size_t) (bandListScroll + r)];
        // Row r's text top is 69 + 25 r; row 2 starts at 119.
        const float t = bandpanel::firstRowTop + bandpanel::rowPitch * (float) r;
        const int route = (int) getBandParameterValue (processor, b, "route");
        const auto c = routeColour (route, lookAndFeel.themeMix);
        // Inset 7 units on each side and 25 units tall, equal to the row pitch, so neighbouring
        // rows touch.
        const auto row = inCard (card, 7, t - 1, w - 14, 25);

        // The selection highlight appears only while the panel is open. It replaces the stripe
        // that odd rows otherwise get.
        if (bandPanelOpen && b == selectedBand)
        {
            g.setColour (p.accent.withAlpha (0.08f));
            g.fillRoundedRectangle (row, 4.0f);
        }
        else if (r % 2 == 1)
        {
            g.setColour (p.outline.withAlpha (0.12f));
            g.fillRect (row);
        }

        // Power icon; its 33-unit column is also the click zone that toggles the band's bypass.
        g.setColour (getBandParameterValue (processor, b, "bypass") > 0.5f ? p.textDim : c);
        // An 8-unit ring spanning x 16..24, with its stem at x 20, the ring's centre.
        g.drawEllipse (inCard (card, 16, t + 7, 8, 8), 1.2f);
        g.drawVerticalLine ((int) (card.getX() + 20.0f), card.getY() + t + 4.0f, card.getY() + t + 9.0f);

        // The float parameter is truncated to an index into filterTypeNames.
        const int type = (int) getBandParameterValue (processor, b, "type");
        // Bands are numbered from 1 in the list.
        drawTextInBox (g, juce::String (b + 1), inCard (card, 33, t, 21, 23), 10.0f, c, left, true);
        drawTextInBox (g, filterTypeNames[type], inCard (card, 54, t, 82, 23), 10.0f, p.text, left, false);
        drawTextInBox (g, bandpanel::frequencyText (getBandParameterValue (processor, b, "freq")),
                       inCard (card, 139, t, 48, 23), 10.0f, p.text, left, false);
        drawTextInBox (g, bandpanel::gainText (getBandParameterValue (processor, b, "gain")),
                       inCard (card, 190, t, 39, 23), 10.0f, p.text, left, false);
        drawTextInBox (g, bandpanel::qText (getBandParameterValue (processor, b, "q")), inCard (card, 231, t, 39, 23),
                       10.0f, p.text, left, false);
        drawTextInBox (g, bandpanel::routeShortName (route), inCard (card, 275, t, 29, 23), 9.0f, c, left, true);
    }

    if (count == 0)
        drawTextInBox (g, "Your bands will appear here.", inCard (card, 14, 91, w - 28, 60), 12.0f, p.textDim,
                       juce::Justification::centred, false);

    // The hint appears only when rows lie beyond the five visible ones.
    if (count > bandpanel::visibleRows)
        drawTextInBox (g, "SCROLL FOR MORE", inCard (card, 14, 197, w - 28, 12), 8.0f, p.textDim,
                       juce::Justification::right, false);
}

void Editor::paintBandEditor (juce::Graphics& g)
{
    // Cards first, so the readouts land on top of them.
    paintBandEditorCards (g);
    paintBandEditorReadouts (g);
}

void Editor::paintBandEditorCards (juce::Graphics& g)
{
    const auto p = qiv::ui::PremiumLook::palette (lookAndFeel.themeMix);
    const auto& editorCard = bandEditorArea;
    const auto& dyn = dynamicsArea;
    const auto left = juce::Justification::left;

    lookAndFeel.drawPanel (g, editorCard, 12.0f);
    lookAndFeel.drawPanel (g, dyn, 12.0f);

    static const char* const captions[] = { "FREQUENCY", "GAIN", "Q" };
    // Three captions, 120 units wide at a 131-unit pitch, start at x 12, 143 and 274.
    for (int i = 0; i < 3; ++i)
        drawTextInBox (g, captions[i], inCard (editorCard, 12.0f + 131.0f * (float) i, 46, 120, 16), 9.0f, p.textDim,
                       juce::Justification::centred, true);

    drawTextInBox (g, "CHANNEL", inCard (dyn, 16, 10, 70, 16), 9.0f, p.textDim, left, true);

    static const char* const labels[] = { "Threshold", "Range", "Attack", "Release" };
    for (int j = 0; j < 4; ++j)
        drawTextInBox (g, labels[j], inCard (dyn, 14, 103.0f + 25.0f * (float) j, 64, 23), 10.5f, p.textDim, left,
                       false);
}

void Editor::paintBandEditorReadouts (juce::Graphics& g)
{
    // Apart from every text of the cards: drawn after them, their pixels are the same.
    const auto p = qiv::ui::PremiumLook::palette (lookAndFeel.themeMix);
    const auto& editorCard = bandEditorArea;
    const auto& dyn = dynamicsArea;
    // Drawn for whatever band is selected, also while its controls are hidden.
    const int sb = juce::jlimit (0, qiv::numBands - 1, selectedBand);
    // Indexed with the clamped sb, so a selection outside 0..numBands-1 cannot read past the
    // array.
    const float liveGain = liveBandGain[sb];

    // The detector meter is read without synchronisation: a torn frame only shows one stale value.
    const float detectorDb = processor.engine.meters.detectorDb[sb].load (std::memory_order_relaxed);
    drawTextInBox (g, bandpanel::detectorReadout (detectorDb, liveGain), inCard (editorCard, 18, 179, 225, 20), 9.0f,
                   p.textDim, juce::Justification::left, true);

    // Live-gain bar: magnitude only, 24 dB of gain change fills it.
    const auto track = inCard (dyn, 92, 13, 104, 8);
    g.setColour (p.outline);
    g.fillRoundedRectangle (track, 3.0f);
    g.setColour (juce::Colour (0xff38bd83));
    // A change of -6 dB fills 0.25 of the 104-unit track, which is 26 units.
    g.fillRoundedRectangle (track.withWidth (bandpanel::liveGainFraction (liveGain) * track.getWidth()), 3.0f);

    // The 75-unit box starts 87 units left of the card's right edge, so the right-aligned text
    // ends 12 units inside it.
    drawTextInBox (g, juce::String (liveGain, 1) + " dB", inCard (dyn, dyn.getWidth() - 87, 7, 75, 19), 10.0f, p.text,
                   juce::Justification::right, true);
}
