/*
 * Tests a look-and-feel in three areas: its palette, its per-component animation state, and the
 * shapes it paints. `palette(mix)` blends a light column (mix 0) into a dark column (mix 1).
 * `animationStateFor` returns the state kept for each component. The first paint sets that state
 * straight to the component's value, and later paints only move the target.
 * `advanceAnimations(dt)` eases values toward their targets and also applies `themeMix` to the
 * look's colour IDs. The remaining tests paint into images to check special cases.
 */
#include "editor/PremiumLook.h"

#include <gtest/gtest.h>
#include <cmath>

using qiv::ui::PremiumLook;

namespace
{
// Paints the component through its look-and-feel into a fresh image, with the snapshot clipped to
// the component's bounds. Tests use it to trigger paint-time state updates and to read pixels.
juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true);
}
} // namespace

TEST (PremiumLook, PaletteEndsAreTheLightAndDarkColumns)
{
    const auto light = PremiumLook::palette (0.0f), dark = PremiumLook::palette (1.0f);
    const std::uint32_t lightArgb[] = { 0xFFEDF3FD, 0xFFF9FBFF, 0xFFFFFFFF, 0xFFD5E1F3,
                                        0xFF172946, 0xFF7083A2, 0xFF1460FF, 0xFF30ADFF };
    const std::uint32_t darkArgb[] = { 0xFF080F20, 0xFF101D34, 0xFF192A45, 0xFF253955,
                                       0xFFE8F1FF, 0xFF8299BB, 0xFF448AFF, 0xFF4ACAFF };
    // Both rows list the members in the same order as the ARGB arrays, so index i compares like
    // with like.
    const juce::Colour PremiumLookPaletteMembers[2][8] = {
        { light.background, light.surface, light.raised, light.outline, light.text, light.textDim, light.accent, light.accentCyan },
        { dark.background, dark.surface, dark.raised, dark.outline, dark.text, dark.textDim, dark.accent, dark.accentCyan },
    };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (PremiumLookPaletteMembers[0][i].getARGB(), lightArgb[i]) << i;
        EXPECT_EQ (PremiumLookPaletteMembers[1][i].getARGB(), darkArgb[i]) << i;
    }
    // Halfway is a blend of both.
    const auto mid = PremiumLook::palette (0.5f).background;
    // The red channels of the two backgrounds give (0xED + 0x08) / 2 = 245 / 2 = 122 in integer
    // maths. The tolerance of 1 absorbs rounding in the blend.
    EXPECT_NEAR (mid.getRed(), (0xED + 0x08) / 2, 1);
}

TEST (PremiumLook, ButtonToggleShowsAtOnceThenFades)
{
    PremiumLook look;
    juce::TextButton on ("On"), off ("Off");
    for (auto* b : { &on, &off })
    {
        b->setLookAndFeel (&look);
        b->setSize (80, 24);
    }
    on.setToggleState (true, juce::dontSendNotification);
    // The first paint adopts each button's toggle state at once, so no fade shows when the editor
    // opens.
    render (on);
    render (off);
    EXPECT_EQ (look.animationStateFor (&on).toggle, 1.0f);
    EXPECT_EQ (look.animationStateFor (&off).toggle, 0.0f);

    // `off` is not repainted here, yet its toggle value is expected to move, so
    // `advanceAnimations` must pick up the new state on its own.
    off.setToggleState (true, juce::dontSendNotification);
    look.advanceAnimations (0.016);
    // Exponential easing at a rate of 20 per second: after 16 ms the value is 1 - exp(-0.32),
    // about 0.274, of the way from 0 to 1.
    EXPECT_FLOAT_EQ (look.animationStateFor (&off).toggle, 1.0f - std::exp (-20.0f * 0.016f));
    EXPECT_EQ (look.animationStateFor (&on).toggle, 1.0f);
    // No mouse ever entered the button, so its hover value stays at zero.
    EXPECT_EQ (look.animationStateFor (&on).hover, 0.0f);

    // The popup and tooltip colours follow the theme.
    look.themeMix = 1.0f;
    // The colours are only checked after a step, because the new `themeMix` reaches the colour IDs
    // through `advanceAnimations`.
    look.advanceAnimations (0.016);
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), PremiumLook::palette (1.0f).surface);
    EXPECT_EQ (look.findColour (juce::TooltipWindow::outlineColourId), PremiumLook::palette (1.0f).outline);
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colours::white);

    // Menu section headings read on the light surface (the base look's header colour is near white).
    look.themeMix = 0.0f;
    look.advanceAnimations (0.016);
    EXPECT_EQ (look.findColour (juce::PopupMenu::headerTextColourId), PremiumLook::palette (0.0f).text);

    // Returns the buttons to the default look, so nothing still refers to `look` when the test
    // ends.
    for (auto* b : { &on, &off })
        b->setLookAndFeel (nullptr);
}

TEST (PremiumLook, RotaryShowsItsFirstValueAtOnceAndGlidesAfterwards)
{
    PremiumLook look;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&look);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.25);
    knob.setSize (120, 120);
    render (knob);
    // The first paint places the knob at its value with no glide from zero.
    EXPECT_FLOAT_EQ (look.animationStateFor (&knob).position, 0.25f);

    knob.setValue (0.75);
    render (knob);
    // This is a reference, so the later `advanceAnimations` call is seen through `a`.
    auto& a = look.animationStateFor (&knob);
    EXPECT_FLOAT_EQ (a.targetPosition, 0.75f);
    // A repaint after `setValue` only moves the target, so the drawn position stays at 0.25.
    EXPECT_FLOAT_EQ (a.position, 0.25f);
    look.advanceAnimations (0.01);
    // Rate 24 per second over 10 ms: 0.25 + 0.5 × (1 - exp(-0.24)), about 0.25 + 0.107 = 0.357.
    EXPECT_FLOAT_EQ (a.position, 0.25f + 0.5f * (1.0f - std::exp (-24.0f * 0.01f)));
    knob.setLookAndFeel (nullptr);
}

TEST (PremiumLook, SidechainFrequencySliderDrawsNoTrack)
{
    PremiumLook look;
    juce::Slider plain (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    juce::Slider sc (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    // This component ID alone makes the look skip the track, since both sliders are otherwise
    // identical.
    sc.setComponentID ("sc-frequency");
    for (auto* s : { &plain, &sc })
    {
        s->setLookAndFeel (&look);
        s->setSize (100, 20);
    }
    // The snapshot starts fully transparent, so any pixel with nonzero alpha was painted.
    auto countOpaque = [] (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };
    // A plain 100×20 slider must paint more than 100 of its 2000 pixels.
    EXPECT_GT (countOpaque (render (plain)), 100);
    EXPECT_EQ (countOpaque (render (sc)), 0);
    for (auto* s : { &plain, &sc })
        s->setLookAndFeel (nullptr);
}

TEST (PremiumLook, TinyComponentsCollapseInsteadOfFailing)
{
    PremiumLook look;
    juce::TextButton button ("x");
    juce::ComboBox box;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &button, &box, &knob })
    {
        c->setLookAndFeel (&look);
        // A 1×1 size leaves no room once insets are taken off. The test passes if painting
        // finishes without a crash or an assertion.
        c->setSize (1, 1);
        render (*c);
        c->setLookAndFeel (nullptr);
    }
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    // The rectangle is half a pixel wide, and the third argument of 10 is far larger than it.
    look.drawPanel (g, { 0.0f, 0.0f, 0.5f, 0.5f }, 10.0f);
    SUCCEED();
}

TEST (PremiumLook, ExpandSymbolIsDrawnAsAPath)
{
    PremiumLook look;
    juce::TextButton expand;
    // The button's text is the single `squareFourCorners` character, which the look draws as a
    // path instead of a glyph.
    expand.setButtonText (juce::String::charToString (PremiumLook::squareFourCorners));
    expand.setLookAndFeel (&look);
    expand.setSize (26, 24);
    const auto image = render (expand);
    // The four corner brackets: the pixel 4.5 units left and up of the centre is a stroke corner.
    const auto corner = image.getPixelAt (13 - 5, 12 - 5);
    const auto text = PremiumLook::palette (0.0f).text;
    // The summed red and blue distance to the light theme's text colour must stay under 120, so
    // the stroke is drawn in that colour.
    EXPECT_LT (std::abs (corner.getRed() - text.getRed()) + std::abs (corner.getBlue() - text.getBlue()), 120);
    expand.setLookAndFeel (nullptr);
}
