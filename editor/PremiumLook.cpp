/*
 * Draws the editor's controls (panels, buttons, text boxes, combo boxes, sliders and a few icon
 * glyphs) in colours that blend from a light palette to a dark one by themeMix. Each component
 * that paints here gets an AnimState, keyed by its pointer, holding hover, toggle and
 * knob-position values. The draw calls read these values and set the knob's target, and
 * advanceAnimations eases them once per tick, so the look moves between paints without the
 * components themselves tracking anything. Knob shadows are blurred once into masks kept in a
 * small ring of slots and reused while the knob's size and sub-pixel placement stay the same.
 */
#include "PremiumLook.h"
#include "CachedText.h"
#include "FastFill.h"

#include <algorithm>
#include <array>

namespace qiv::ui
{
namespace
{
// Returns light at mix 0 and dark at mix 1, interpolating in between.
juce::Colour blend (std::uint32_t light, std::uint32_t dark, float mix)
{
    return juce::Colour (light).interpolatedWith (juce::Colour (dark), mix);
}

/** Rectangles shrunk by an inset collapse to zero size rather than turning negative. */
juce::Rectangle<float> insetRect (float x, float y, float w, float h)
{
    // A button 1 unit wide, inset by 1 on each side, gives a width of -1 here, which becomes an
    // empty rectangle and not a flipped one.
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}

/** One pass of a three-tap box filter along a line of n values spaced by step; values
    beyond the ends count as 0. Rounds as (a + b + c + 1) / 3. */
void boxBlurLine (juce::uint8* d, int n, int step) noexcept
{
    // Holds the value of the preceding element as it was before this pass, because d[0] is
    // overwritten in place; the next element is read before it is overwritten, since the walk goes
    // forward.
    unsigned previous = 0;
    for (int i = 0; i < n; ++i, d += step)
    {
        const unsigned current = d[0];
        const unsigned next = i + 1 < n ? d[step] : 0u;
        d[0] = (juce::uint8) ((previous + current + next + 1) / 3);
        previous = current;
    }
}

/** The soft blur of a shadow of the given radius: 2 x radius box passes per row, then per column. */
void blurMask (juce::Image& mask, int radius)
{
    const juce::Image::BitmapData bm (mask, juce::Image::BitmapData::readWrite);
    // Each pass spreads a pixel's value one step further along the line, so radius 8 gives 16
    // passes across and 16 down; whatever would spread past the mask's edge is lost, because
    // values beyond the ends count as 0.
    for (int y = 0; y < bm.height; ++y)
        for (int i = 0; i < 2 * radius; ++i)
            boxBlurLine (bm.getLinePointer (y), bm.width, bm.pixelStride);
    // The columns start at their top pixel and step by the line stride, so the same line routine
    // blurs vertically.
    for (int x = 0; x < bm.width; ++x)
        for (int i = 0; i < 2 * radius; ++i)
            boxBlurLine (bm.getPixelPointer (x, 0), bm.height, bm.lineStride);
}
} // namespace

Palette PremiumLook::palette (float mix)
{
    // Eight colours, in the aggregate order of Palette's members; each pair is the light-theme
    // colour first and the dark-theme colour second.
    return { blend (0xFFEDF3FD, 0xFF080F20, mix), blend (0xFFF9FBFF, 0xFF101D34, mix),
             blend (0xFFFFFFFF, 0xFF192A45, mix), blend (0xFFD5E1F3, 0xFF253955, mix),
             blend (0xFF172946, 0xFFE8F1FF, mix), blend (0xFF7083A2, 0xFF8299BB, mix),
             blend (0xFF1460FF, 0xFF448AFF, mix), blend (0xFF30ADFF, 0xFF4ACAFF, mix) };
}

void PremiumLook::drawPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize) const
{
    const auto p = palette (themeMix);
    // A drop shadow 3 units below the panel, barely visible on the light theme (alpha 0.025) and
    // stronger on the dark one (0.155 at themeMix 1).
    g.setColour (juce::Colours::black.withAlpha (0.025f + 0.13f * themeMix));
    fastfill::fillRoundedRectangle (g, area.translated (0.0f, 3.0f), cornerSize);

    // Lit from above: the raised colour at the top fades to the surface colour at the bottom.
    g.setGradientFill (juce::ColourGradient (p.raised.withAlpha (0.95f), area.getX(), area.getY(),
                                             p.surface, area.getX(), area.getBottom(), false));
    fastfill::fillRoundedRectangle (g, area, cornerSize);

    g.setColour (p.outline);
    // Inset by half a unit, so the 1-unit outline falls just inside the panel's edge rather than
    // straddling it.
    g.drawRoundedRectangle (insetRect (area.getX() + 0.5f, area.getY() + 0.5f, area.getWidth() - 1.0f,
                                       area.getHeight() - 1.0f),
                            cornerSize, 1.0f);
}

AnimState& PremiumLook::animationStateFor (juce::Component* component)
{
    // The first lookup for a component default-constructs its state, with initialised still false.
    return animations[component];
}

void PremiumLook::advanceAnimations (double dt)
{
    for (auto& [component, a] : animations)
    {
        // Hover follows whether the mouse is over the component itself, children excluded.
        a.hover = easeToward (a.hover, component->isMouseOver (false) ? 1.0f : 0.0f, 18.0, dt);
        // Moves the knob toward the position that drawRotarySlider last recorded as its target.
        a.position = easeToward (a.position, a.targetPosition, 24.0, dt);
        if (auto* button = dynamic_cast<juce::Button*> (component))
            a.toggle = easeToward (a.toggle, button->getToggleState() ? 1.0f : 0.0f, 20.0, dt);
    }

    // The popup menu and tooltip colours are set again on every tick, so a theme change reaches
    // them without a separate update.
    const auto p = palette (themeMix);
    setColour (juce::PopupMenu::backgroundColourId, p.surface);
    setColour (juce::PopupMenu::textColourId, p.text);
    // Section headings ("Factory", "My presets") must read on the light surface too.
    setColour (juce::PopupMenu::headerTextColourId, p.text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, p.accent);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::TooltipWindow::backgroundColourId, p.raised);
    setColour (juce::TooltipWindow::textColourId, p.text);
    setColour (juce::TooltipWindow::outlineColourId, p.outline);
}

void PremiumLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool, bool isDown)
{
    auto& a = animationStateFor (&button);
    const bool on = button.getToggleState();
    // On the first paint the toggle takes the button's real state at once, so a button that starts
    // on does not fade in from off.
    if (! a.initialised)
    {
        a.toggle = on ? 1.0f : 0.0f;
        a.initialised = true;
    }

    const auto p = palette (themeMix);
    const auto b = insetRect (1.0f, 1.0f, (float) button.getWidth() - 2.0f, (float) button.getHeight() - 2.0f);

    // Tinted toward the accent by 2.5%, plus up to 7% more on hover, and then all the way to the
    // accent as the toggle reaches 1.
    auto fill = p.raised.interpolatedWith (p.accent, 0.025f + 0.07f * a.hover).interpolatedWith (p.accent, a.toggle);
    if (isDown)
        fill = fill.interpolatedWith (p.accent, 0.2f);

    // A faint accent halo 2 units outside the button, which fades out with the toggle and is
    // skipped once it is practically invisible.
    if (a.toggle > 0.01f)
    {
        g.setColour (p.accent.withAlpha (0.14f * a.toggle));
        fastfill::fillRoundedRectangle (g, b.expanded (2.0f), 9.0f);
    }

    g.setGradientFill (juce::ColourGradient (fill.brighter (on ? 0.1f : 0.01f), b.getX(), b.getY(),
                                             fill, b.getX(), b.getBottom(), false));
    fastfill::fillRoundedRectangle (g, b, 7.0f);

    g.setColour (on ? p.accent : p.outline.interpolatedWith (p.accent, 0.5f * a.hover));
    g.drawRoundedRectangle (b, 7.0f, 1.0f);
}

void PremiumLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isDown)
{
    const auto p = palette (themeMix);
    // The label fades from the text colour to white as the button's toggle animation goes on.
    g.setColour (p.text.interpolatedWith (juce::Colours::white, animationStateFor (&button).toggle));
    // Wide buttons (more than 94 units) get the larger font.
    g.setFont (juce::Font (button.getWidth() > 94 ? 12.5f : 10.5f, juce::Font::bold));
    auto area = button.getLocalBounds();
    // While the button is pressed, its content sits 1 unit lower.
    if (isDown)
        area.translate (0, 1);

    const auto text = button.getButtonText();
    // Only a one-character label can be one of the drawn symbols; any other text gets 0 and falls
    // through to plain text.
    const auto symbol = text.length() == 1 ? text[0] : juce::juce_wchar (0);
    if (symbol == squareFourCorners)
        drawSquareFourCorners (g, area.toFloat());
    else if (symbol == gear)
        drawGear (g, area.toFloat());
    else if (symbol == whiteHeart)
        drawWhiteHeart (g, area.toFloat());
    else
        drawCachedText (g, text, area.toFloat(), juce::Justification::centred, true);
}

void PremiumLook::drawGear (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Eight teeth around a ring, the hub left open; 13 units across like the expand symbol's box.
    const auto c = area.getCentre();
    constexpr int teeth = 8;
    constexpr float outer = 6.5f, root = 4.9f, hub = 2.2f;
    const float pi = juce::MathConstants<float>::pi;
    juce::Path gearPath;
    // Eight teeth of four points each: i / 2 steps the angle by pi/8, so each tooth spans pi/4 and
    // the eight of them close the circle.
    for (int i = 0; i < teeth * 4; ++i)
    {
        // Each tooth: two corners on the outer radius, then two on the root radius.
        const float angle = (float) (i / 2) * pi / (float) teeth + ((i % 2 == 0) ? 0.09f : -0.09f);
        // Points 0 and 1 of each group of four sit on the outer radius and points 2 and 3 on the
        // root radius.
        const float radius = (i % 4 < 2) ? outer : root;
        // Shifted back by pi/16 to centre the pattern; in JUCE's circumference convention, angle 0
        // points up and angles grow clockwise.
        const auto point = c.getPointOnCircumference (radius, angle - pi / (2.0f * (float) teeth));
        if (i == 0)
            gearPath.startNewSubPath (point);
        else
            gearPath.lineTo (point);
    }
    gearPath.closeSubPath();
    gearPath.addEllipse (c.x - hub, c.y - hub, 2.0f * hub, 2.0f * hub);
    // Even-odd filling turns the hub circle, which lies inside the ring, into a hole.
    gearPath.setUsingNonZeroWinding (false);
    g.fillPath (gearPath);
}

void PremiumLook::drawWhiteHeart (juce::Graphics& g, juce::Rectangle<float> area)
{
    // An outlined heart about 11 units wide, as the white-heart symbol is drawn.
    const auto c = area.getCentre();
    juce::Path heart;
    // Starts at the bottom tip, goes up the left lobe to the notch at c.y - 3.2, then down the
    // right lobe back to the tip; the lobes reach 5.5 to either side.
    heart.startNewSubPath (c.x, c.y + 4.5f);
    heart.cubicTo (c.x - 2.5f, c.y + 2.5f, c.x - 5.5f, c.y + 0.5f, c.x - 5.5f, c.y - 1.8f);
    heart.cubicTo (c.x - 5.5f, c.y - 4.2f, c.x - 3.6f, c.y - 5.2f, c.x - 2.6f, c.y - 5.2f);
    heart.cubicTo (c.x - 1.4f, c.y - 5.2f, c.x - 0.4f, c.y - 4.4f, c.x, c.y - 3.2f);
    heart.cubicTo (c.x + 0.4f, c.y - 4.4f, c.x + 1.4f, c.y - 5.2f, c.x + 2.6f, c.y - 5.2f);
    heart.cubicTo (c.x + 3.6f, c.y - 5.2f, c.x + 5.5f, c.y - 4.2f, c.x + 5.5f, c.y - 1.8f);
    heart.cubicTo (c.x + 5.5f, c.y + 0.5f, c.x + 2.5f, c.y + 2.5f, c.x, c.y + 4.5f);
    heart.closeSubPath();
    g.strokePath (heart, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void PremiumLook::drawSquareFourCorners (juce::Graphics& g, juce::Rectangle<float> area)
{
    // No installed font carries this symbol: four corner brackets around the centre.
    const auto box = area.withSizeKeepingCentre (10.0f, 10.0f);
    const float arm = 3.5f;
    juce::Path corners;
    // Each corner is given as its point plus the signs of the direction that points into the box,
    // so both arms run inward.
    for (auto [cx, cy, dx, dy] : { std::array<float, 4> { box.getX(), box.getY(), 1.0f, 1.0f },
                                   std::array<float, 4> { box.getRight(), box.getY(), -1.0f, 1.0f },
                                   std::array<float, 4> { box.getX(), box.getBottom(), 1.0f, -1.0f },
                                   std::array<float, 4> { box.getRight(), box.getBottom(), -1.0f, -1.0f } })
    {
        // Each bracket is a separate open sub-path with two arms 3.5 units long, meeting at the
        // box's corner.
        corners.startNewSubPath (cx + dx * arm, cy);
        corners.lineTo (cx, cy);
        corners.lineTo (cx, cy + dy * arm);
    }
    g.strokePath (corners, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
}

void PremiumLook::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (palette (themeMix).raised);
    g.fillRoundedRectangle (insetRect (0.0f, 0.0f, (float) width, (float) height), 5.0f);
}

void PremiumLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    const auto p = palette (themeMix);
    const auto body = insetRect (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f);
    g.setColour (p.raised);
    fastfill::fillRoundedRectangle (g, body, 6.0f);
    g.setColour (p.outline);
    g.drawRoundedRectangle (body, 6.0f, 1.0f);

    const auto w = (float) width, h = (float) height;
    juce::Path chevron;
    // An 8-unit-wide chevron, 11 to 19 units from the right edge, spanning 44% to 57% of the
    // height.
    chevron.startNewSubPath (w - 19.0f, 0.44f * h);
    chevron.lineTo (w - 15.0f, 0.57f * h);
    chevron.lineTo (w - 11.0f, 0.44f * h);
    g.setColour (p.textDim);
    g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void PremiumLook::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends 22 units before the box's right edge, which keeps the text left of the
    // chevron; a 120-wide box gives a label from x 10 to x 98, and the chevron starts at 101.
    label.setBounds (10, 1, juce::jmax (0, box.getWidth() - 32), juce::jmax (0, box.getHeight() - 2));
    label.setFont (juce::Font (box.getWidth() >= 110 ? 12.0f : 10.5f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, palette (themeMix).text);
}

void PremiumLook::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // A label being edited shows its text editor instead, so drawing its text as well would double
    // it.
    if (label.isBeingEdited())
        return;
    g.setColour (palette (themeMix).text);
    g.setFont (label.getFont());
    drawCachedText (g, label.getText(), label.getLocalBounds().reduced (2).toFloat(), label.getJustificationType(), true);
}

juce::Label* PremiumLook::createSliderTextBox (juce::Slider& slider)
{
    // Uses the base class's text box, then restyles it to centred bold text with no outline or
    // background.
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (juce::Font (12.5f, juce::Font::bold));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    return label;
}

void PremiumLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The sidechain panel paints its own display behind this control.
    if (slider.getComponentID() == "sc-frequency")
        return;

    auto& a = animationStateFor (&slider);
    const auto p = palette (themeMix);
    const auto fx = (float) x;
    const auto cy = (float) y + (float) height * 0.5f;

    g.setColour (p.outline);
    // The full track, 4 units tall, centred on the slider's height.
    g.fillRoundedRectangle (insetRect (fx, cy - 2.0f, (float) width, 4.0f), 2.0f);
    g.setColour (p.accent.withAlpha (0.7f));
    // The filled part runs from the left end to the thumb; insetRect keeps it empty if the thumb
    // lies left of x.
    g.fillRoundedRectangle (insetRect (fx, cy - 2.0f, sliderPos - fx, 4.0f), 2.0f);
    g.setColour (p.accent.withAlpha (0.12f + 0.1f * a.hover));
    g.fillEllipse (sliderPos - 8.0f, cy - 8.0f, 16.0f, 16.0f);
    g.setColour (p.accent);
    g.fillEllipse (sliderPos - 3.5f, cy - 3.5f, 7.0f, 7.0f);
}

void PremiumLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    auto& a = animationStateFor (&slider);
    // The painted angle follows a.position, which advanceAnimations eases toward this target, so a
    // value change turns the knob smoothly.
    a.targetPosition = sliderPos;
    if (! a.initialised)
    {
        a.position = sliderPos;
        a.initialised = true;
    }
    const auto angle = rotaryStartAngle + a.position * (rotaryEndAngle - rotaryStartAngle);
    const auto p = palette (themeMix);

    const auto w = juce::jmax (0.0f, (float) width - 24.0f);
    const auto h = juce::jmax (0.0f, (float) height - 24.0f);
    // Leaves a 12-unit margin and fits the largest square: a 100 x 80 slider gives w 76, h 56, d
    // 56, a 10-unit horizontal centring offset and r 28.
    const auto d = juce::jmin (w, h);
    const auto sx = (float) x + 12.0f + (w - d) * 0.5f;
    const auto sy = (float) y + 12.0f + (h - d) * 0.5f;
    const auto r = d * 0.5f;
    const auto cx = sx + r, cy = sy + r;

    // The glow reaches 6 units beyond the arc circle at rest and 8 units on full hover.
    const auto e = 6.0f + 2.0f * a.hover;
    g.setColour (p.accent.withAlpha (0.06f + 0.08f * a.hover));
    juce::Path glow;
    glow.addEllipse (sx - e, sy - e, d + 2.0f * e, d + 2.0f * e);
    fastfill::fillPath (g, glow);

    const juce::PathStrokeType arcStroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path track;
    track.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (p.outline);
    g.strokePath (track, arcStroke);

    juce::Path value;
    value.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, angle, true);
    g.setGradientFill (juce::ColourGradient (p.accent, cx - r, cy, p.accentCyan, cx + r, cy, false));
    g.strokePath (value, juce::PathStrokeType (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The knob body sits 7 units inside the arc circle; a very small slider makes it collapse to
    // zero size instead of going negative.
    const auto k = juce::jmax (0.0f, d - 14.0f);
    juce::Path knob;
    knob.addEllipse (sx + 7.0f, sy + 7.0f, k, k);
    drawKnobShadow (g, knob, juce::Colours::black.withAlpha (0.12f + 0.2f * themeMix));
    g.setGradientFill (juce::ColourGradient (p.raised.brighter (0.08f), sx + 7.0f, sy + 7.0f,
                                             p.surface.darker (0.09f), sx + 7.0f + k, sy + 7.0f + k, false));
    g.fillPath (knob);

    g.setColour (p.raised.interpolatedWith (juce::Colours::white, 0.15f));
    g.drawEllipse (insetRect (sx + 8.0f, sy + 8.0f, k - 2.0f, k - 2.0f), 1.5f);
    g.setColour (p.outline.withAlpha (0.65f));
    g.drawEllipse (insetRect (sx + 11.0f, sy + 11.0f, k - 8.0f, k - 8.0f), 1.0f);

    // Angle 0 points straight up, clockwise positive.
    const auto s = std::sin (angle), c = std::cos (angle);
    g.setColour (p.accent);
    // The pointer runs from 18 to 9 units inside the arc radius along the current angle; y is
    // subtracted because screen y grows downward.
    g.drawLine (cx + (r - 18.0f) * s, cy - (r - 18.0f) * c, cx + (r - 9.0f) * s, cy - (r - 9.0f) * c, 2.8f);
}
void PremiumLook::drawKnobShadow (juce::Graphics& g, const juce::Path& knob, juce::Colour colour)
{
    constexpr int radius = 8;
    const juce::Point<int> offset { 0, 4 };
    const auto bounds = knob.getBounds();
    // The shadow is drawn 4 units below the knob, with room for the blur and one more unit on
    // every side.
    const auto area = (bounds.getSmallestIntegerContainer() + offset).expanded (radius + 1);
    if (area.getWidth() <= 2 || area.getHeight() <= 2)
        return;

    // The key for reuse is the knob's place inside its mask, so a knob of the same size and
    // sub-pixel offset reuses the mask wherever it is on the screen.
    const auto placeInMask = bounds.translated ((float) -area.getX(), (float) -area.getY());
    auto found = std::find_if (shadowMasks.begin(), shadowMasks.end(),
                               [&] (const ShadowMask& s) { return s.mask.isValid() && s.placeInMask == placeInMask; });
    if (found == shadowMasks.end())
    {
        // With no match, the slots are overwritten in turn, the one written longest ago first.
        found = shadowMasks.begin() + (std::ptrdiff_t) nextShadowMask;
        nextShadowMask = (nextShadowMask + 1) % shadowMasks.size();
        found->placeInMask = placeInMask;
        found->mask = juce::Image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics mg (found->mask);
            mg.setColour (juce::Colours::white);
            // The knob is drawn in white into a single-channel mask, so the mask holds only
            // coverage; the colour comes at draw time.
            mg.fillPath (knob, juce::AffineTransform::translation ((float) (offset.x - area.getX()),
                                                                  (float) (offset.y - area.getY())));
        }
        blurMask (found->mask, radius);
    }

    g.setColour (colour);
    // Drawn as an alpha mask: the current colour fills it through the blurred coverage.
    g.drawImageAt (found->mask, area.getX(), area.getY(), true);
}
} // namespace qiv::ui
