#include "PaintProbe.h"
#include "editor/BandIcon.h"
#include "editor/FilterShapeButton.h"
#include "editor/PremiumLook.h"

#include <gtest/gtest.h>

using namespace paintprobe;

namespace
{
/** Paints a button face into an image at a whole-number scale, the way the framework
    would with the given highlight and down flags. */
template <typename ButtonType>
juce::Image paintFace (ButtonType& button, bool highlighted, bool down, int scale = 1)
{
    juce::Image image (juce::Image::ARGB, button.getWidth() * scale, button.getHeight() * scale, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    // Both classes make paintButton public; juce::Button keeps it protected.
    button.paintButton (g, highlighted, down);
    return image;
}

/** A Bell's curve peaks at +6 dB over the middle of its 22 x 26 button (drawn at scale 3):
    the plot spans x 4 … 18 and y 6 … 20, +6 dB lying a quarter of the height above the centre. */
void expectBellPeakAtPlotCentre (const juce::Image& image, juce::Colour ink)
{
    for (int y = 0; y < image.getHeight(); ++y)
    {
        int sum = 0, n = 0;
        for (int x = 12; x < 3 * 18; ++x)
            if (distance (image.getPixelAt (x, y), ink) <= 60)
            {
                sum += x;
                ++n;
            }
        if (n == 0)
            continue;
        EXPECT_NEAR ((float) sum / (float) n / 3.0f, 11.0f, 0.7f);
        EXPECT_NEAR ((float) y / 3.0f, 9.5f - 0.65f, 0.7f);
        break;
    }

    // The last point sits on the plot's right edge; the round cap reaches 0.65 beyond it.
    int right = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (distance (image.getPixelAt (x, y), ink) <= 60)
                right = juce::jmax (right, x);
    EXPECT_NEAR ((float) (right + 1) / 3.0f, 18.65f, 0.35f) << right;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += distance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 40 ? 1 : 0;
    return n;
}
} // namespace

TEST (BandIcon, FaceAndGlyphColoursFollowStateAndTheme)
{
    for (float mix : { 0.0f, 1.0f })
    {
        qiv::ui::PremiumLook look;
        look.themeMix = mix;
        const auto p = qiv::ui::PremiumLook::palette (mix);
        BandIcon audition (true), power (false);
        for (auto* icon : { &audition, &power })
        {
            icon->setLookAndFeel (&look);
            icon->setSize (23, 23);
        }

        struct Case
        {
            bool toggled, highlighted, down;
            juce::Colour face, glyph;
        };
        const juce::Colour white = juce::Colours::white;
        const Case cases[] = {
            { false, false, false, p.raised, p.textDim }, // idle
            { false, true, false, p.raised, p.accent },   // under the mouse
            { true, false, false, p.accent, white },      // toggled on
            { true, true, false, p.accent, white },       // toggled on stays white under the mouse
            { false, true, true, p.accent, white },       // held down
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (mix) + " toggled " + juce::String ((int) c.toggled) + " highlighted "
                          + juce::String ((int) c.highlighted) + " down " + juce::String ((int) c.down));
            audition.setToggleState (c.toggled, juce::dontSendNotification);
            power.setToggleState (c.toggled, juce::dontSendNotification);
            const auto a = paintFace (audition, c.highlighted, c.down);
            const auto w = paintFace (power, c.highlighted, c.down);

            EXPECT_TRUE (near (a.getPixelAt (11, 2), c.face));
            EXPECT_TRUE (near (w.getPixelAt (11, 2), c.face));
            // Right ear cup of the headphones; the power ring stays inside it.
            EXPECT_TRUE (near (a.getPixelAt (17, 16), c.glyph));
            EXPECT_TRUE (near (w.getPixelAt (17, 16), c.face));
            // The power stem in the ring's gap; the headphone band arches above it.
            EXPECT_TRUE (near (w.getPixelAt (11, 6), c.glyph));
            EXPECT_TRUE (near (a.getPixelAt (11, 6), c.face));
            // Outside the face's rounded corner nothing is painted.
            EXPECT_EQ (a.getPixelAt (0, 0).getAlpha(), 0);
        }
        for (auto* icon : { &audition, &power })
            icon->setLookAndFeel (nullptr);
    }
}

TEST (BandIcon, OutsideTheEditorsLookTheLightColoursStandIn)
{
    BandIcon icon (true);
    icon.setSize (23, 23);
    const auto p = qiv::ui::PremiumLook::palette (0.0f);
    const auto image = paintFace (icon, false, false);
    EXPECT_TRUE (near (image.getPixelAt (11, 2), p.raised));
    EXPECT_TRUE (near (image.getPixelAt (17, 16), p.textDim));
}

TEST (BandIcon, TinyIconsPaintWithoutFailing)
{
    for (int size : { 0, 1, 2, 5 })
    {
        BandIcon icon (size % 2 == 0);
        icon.setSize (size, size);
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (image);
        icon.paintButton (g, true, false);
    }
}

TEST (FilterShapeButton, CurvesFollowTheAudioPathsDesign)
{
    using F = FilterShapeButton;
    const int mid = F::curvePoints / 2; // 1 kHz
    const int last = F::curvePoints - 1;

    // Bell: +6 dB at the centre, near 0 dB at 100 Hz and 10 kHz.
    EXPECT_NEAR (F::curveDb (0, mid), 6.0f, 0.01f);
    EXPECT_NEAR (F::curveDb (0, 0), 0.0f, 0.3f);
    EXPECT_NEAR (F::curveDb (0, last), 0.0f, 0.3f);
    // Shelves: the boosted side near +6 dB, the other near 0 dB.
    EXPECT_NEAR (F::curveDb (1, 0), 6.0f, 0.3f);
    EXPECT_NEAR (F::curveDb (1, last), 0.0f, 0.3f);
    EXPECT_NEAR (F::curveDb (2, 0), 0.0f, 0.3f);
    EXPECT_NEAR (F::curveDb (2, last), 6.0f, 0.3f);
    // Cuts reach the -12 dB clamp on their stop side and pass on the other.
    EXPECT_EQ (F::curveDb (3, 0), -12.0f);
    EXPECT_NEAR (F::curveDb (3, last), 0.0f, 0.3f);
    EXPECT_EQ (F::curveDb (4, last), -12.0f);
    EXPECT_NEAR (F::curveDb (4, 0), 0.0f, 0.3f);
    // Notch dips to the clamp at the centre; a band pass peaks at 0 dB there and falls away.
    EXPECT_EQ (F::curveDb (5, mid), -12.0f);
    EXPECT_NEAR (F::curveDb (6, mid), 0.0f, 0.01f);
    EXPECT_LT (F::curveDb (6, 0), -12.0f + 0.5f);
    // Tilt: from about -3 dB through 0 dB at the centre to about +3 dB, rising throughout.
    EXPECT_NEAR (F::curveDb (7, 0), -3.0f, 0.5f);
    EXPECT_NEAR (F::curveDb (7, mid), 0.0f, 0.01f);
    EXPECT_NEAR (F::curveDb (7, last), 3.0f, 0.5f);
    // Q 0.8 lets each shelf overshoot a little at its far end; the middle rises throughout.
    for (int i = mid - 5; i <= mid + 5; ++i)
        EXPECT_GT (F::curveDb (7, i), F::curveDb (7, i - 1)) << i;

    // Never outside the drawing range, which ends 2 dB short of the top.
    for (int type = 0; type < 8; ++type)
        for (int i = 0; i < F::curvePoints; ++i)
        {
            EXPECT_LE (F::curveDb (type, i), 10.0f);
            EXPECT_GE (F::curveDb (type, i), -12.0f);
        }
}

TEST (FilterShapeButton, EveryTypeDrawsItsOwnGlyphInTheToggledColour)
{
    std::vector<juce::Image> faces;
    for (float mix : { 0.0f, 1.0f })
    {
        const auto p = qiv::ui::PremiumLook::palette (mix);
        for (int type = 0; type < 8; ++type)
        {
            // One look per button: its animation records must not outlive the button.
            qiv::ui::PremiumLook look;
            look.themeMix = mix;
            FilterShapeButton button;
            button.filterType = type;
            button.setLookAndFeel (&look);
            button.setSize (22, 26);
            for (bool on : { false, true })
            {
                SCOPED_TRACE ("type " + juce::String (type) + (on ? " on" : " off") + " mix " + juce::String (mix));
                button.setToggleState (on, juce::dontSendNotification);
                look.advanceAnimations (0.1); // let the body's toggle fade settle
                look.advanceAnimations (0.1);
                const auto image = paintFace (button, false, false, 3);
                const juce::Rectangle<float> plot (4, 6, 14, 14);
                if (on)
                {
                    EXPECT_GT (countNear (image, plot, juce::Colours::white, 4, 3.0f), 10);
                    if (mix == 0.0f) // the dark text colour is too close to white to tell apart
                    {
                        EXPECT_EQ (countNear (image, plot, p.text, 4, 3.0f), 0);
                    }
                    // The toggled background is the look's accent body.
                    EXPECT_LT (distance (image.getPixelAt (3 * 11, 3 * 3), p.accent), 40);
                }
                else
                {
                    EXPECT_GT (countNear (image, plot, p.text, 4, 3.0f), 10);
                    if (mix == 0.0f)
                        faces.push_back (image);
                    if (type == 0)
                        expectBellPeakAtPlotCentre (image, p.text);
                }
            }
            button.setLookAndFeel (nullptr);
        }
    }

    ASSERT_EQ (faces.size(), 8u);
    for (size_t a = 0; a < faces.size(); ++a)
    {
        savePng (faces[a], "filter-shape-" + juce::String ((int) a));
        for (size_t b = a + 1; b < faces.size(); ++b)
            EXPECT_GT (differingPixels (faces[a], faces[b]), 20) << "types " << a << " and " << b;
    }
}

TEST (FilterShapeButton, WithoutTheEditorsLookOnlyTheCurveIsDrawn)
{
    FilterShapeButton button;
    button.setSize (22, 26);
    const auto image = paintFace (button, true, true);
    // No background: the corners stay clear; the curve is in the light text colour.
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_GT (countNear (image, { 4, 6, 14, 14 }, qiv::ui::PremiumLook::palette (0.0f).text, 40), 3);
}

TEST (FilterShapeButton, PlotsSmallerThanTheirInsetsCollapse)
{
    for (auto size : { juce::Point<int> (7, 30), juce::Point<int> (30, 11), juce::Point<int> (0, 0) })
    {
        qiv::ui::PremiumLook look;
        FilterShapeButton button;
        button.setLookAndFeel (&look);
        button.filterType = 3;
        button.setSize (size.x, size.y);
        juce::Image image (juce::Image::ARGB, 32, 32, true);
        juce::Graphics g (image);
        button.paintButton (g, false, false);
        button.setLookAndFeel (nullptr);
    }
}
