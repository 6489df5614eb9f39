#include "editor/RecordedPaint.h"
#include "PixelCompare.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
/** Something of every kind a control draws: translucent and opaque shapes, a gradient, a
    stroke, text, an image with alpha and a translucent group of them in a transparency layer. */
void paintSample (juce::Graphics& g)
{
    g.setColour (juce::Colours::black.withAlpha (0.05f));
    g.fillRoundedRectangle (3.3f, 6.1f, 90.0f, 50.0f, 7.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.95f), 0.0f, 3.0f,
                                             juce::Colour (0xFFF9FBFF), 0.0f, 60.0f, false));
    g.fillRoundedRectangle (3.3f, 3.1f, 90.0f, 50.0f, 7.0f);
    g.setColour (juce::Colour (0xFF1460FF).withAlpha (0.12f));
    g.fillEllipse (20.4f, 10.7f, 36.0f, 36.0f);
    g.setColour (juce::Colour (0xFF30ADFF));
    juce::Path arc;
    arc.addCentredArc (38.4f, 28.7f, 15.0f, 15.0f, 0.0f, -2.4f, 1.3f, true);
    g.strokePath (arc, juce::PathStrokeType (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colour (0xFF172946));
    g.setFont (juce::Font (12.5f, juce::Font::bold));
    g.drawText ("-4.0 dB", juce::Rectangle<float> (10.2f, 30.0f, 80.0f, 18.0f), juce::Justification::centred);

    juce::Image mask (juce::Image::SingleChannel, 20, 12, true);
    {
        juce::Graphics mg (mask);
        mg.setColour (juce::Colours::white.withAlpha (0.6f));
        mg.fillEllipse (1.0f, 1.0f, 18.0f, 10.0f);
    }
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.drawImageAt (mask, 60, 40, true);

    g.beginTransparencyLayer (0.4f);
    g.setColour (juce::Colour (0xFF38BD83));
    g.fillRect (juce::Rectangle<float> (5.5f, 50.25f, 70.0f, 6.0f));
    g.drawLine (5.0f, 58.0f, 90.0f, 52.0f, 2.0f);
    g.endTransparencyLayer();
}

/** A busy background: every pixel differs from its neighbours. */
juce::Image background (juce::Image::PixelFormat format, int seed)
{
    juce::Image image (format, 140, 90, true);
    juce::Random random (seed);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xFF000000u));
    return image;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    return pixelcompare::firstDifference (a, b).empty();
}
} // namespace

TEST (RecordedPaint, ReplayGivesThePixelsOfADirectPaintOverAnyBackground)
{
    const juce::Point<int> place (17, 9); // where the paint lies in the image
    RecordedPaint recording;
    ASSERT_TRUE (recording.record ({ 0, 0, 100, 64 }, place, paintSample));

    for (auto format : { juce::Image::RGB, juce::Image::ARGB })
        for (int seed : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (format == juce::Image::RGB ? "RGB " : "ARGB ") + juce::String (seed));
            auto direct = background (format, seed);
            auto replayed = direct.createCopy();
            {
                juce::Graphics g (direct);
                g.setOrigin (place);
                g.reduceClipRegion (0, 0, 100, 64);
                paintSample (g);
            }
            {
                juce::Graphics g (replayed);
                g.setOrigin (place);
                g.reduceClipRegion (0, 0, 100, 64);
                ASSERT_TRUE (recording.replay (g));
            }
            EXPECT_TRUE (samePixels (direct, replayed));
        }
}

/** Runs of every length from 1 to 40 pixels, of one colour and of many (a horizontal
    gradient), each row's overlapping the next, and text whose glyphs stand a few pixels apart. */
void paintRuns (juce::Graphics& g)
{
    for (int w = 1; w <= 40; ++w)
    {
        const float y = (float) (w - 1) * 1.75f;
        g.setColour (juce::Colour::fromRGBA (0x80, (juce::uint8) (0x40 + w), 0x20, (juce::uint8) (60 + 4 * w)));
        g.fillRect (juce::Rectangle<float> (2.0f + 0.25f * (float) w, y, (float) w, 2.0f));
        g.setGradientFill (juce::ColourGradient (juce::Colours::red.withAlpha (0.3f), 50.0f, 0.0f,
                                                 juce::Colours::blue.withAlpha (0.9f), 50.0f + (float) w, 0.0f, false));
        g.fillRect (juce::Rectangle<float> (50.0f, y + 0.5f, (float) w, 2.0f));
    }
    g.setColour (juce::Colours::darkgreen.withAlpha (0.8f));
    g.setFont (11.0f);
    g.drawText ("iii ll mmm -12.5 dB  W", juce::Rectangle<int> (2, 72, 120, 14), juce::Justification::left);
}

TEST (RecordedPaint, RunsOfAnyLengthAndGlyphsApartReplayAsDrawn)
{
    RecordedPaint recording;
    ASSERT_TRUE (recording.record ({ 0, 0, 130, 88 }, {}, paintRuns)); // within background()'s 140 x 90
    for (auto format : { juce::Image::RGB, juce::Image::ARGB })
    {
        SCOPED_TRACE (format == juce::Image::RGB ? "RGB" : "ARGB");
        const auto behind = background (format, 5);
        auto whole = behind.createCopy();
        {
            juce::Graphics g (whole);
            paintRuns (g);
        }
        auto replayed = behind.createCopy();
        {
            juce::Graphics g (replayed);
            ASSERT_TRUE (recording.replay (g));
        }
        EXPECT_TRUE (samePixels (whole, replayed));

        // Clipped to rectangles that cut the runs anywhere: the whole paint's pixels inside them.
        juce::RectangleList<int> clip;
        clip.add ({ 0, 0, 31, 88 });
        clip.add ({ 37, 0, 22, 50 });
        clip.add ({ 63, 10, 19, 78 });
        auto clipped = behind.createCopy();
        {
            juce::Graphics g (clipped);
            g.reduceClipRegion (clip);
            ASSERT_TRUE (recording.replay (g));
        }
        auto expected = behind.createCopy();
        {
            const juce::Image::BitmapData from (whole, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData to (expected, juce::Image::BitmapData::readWrite);
            for (const auto& r : clip)
                for (int y = r.getY(); y < r.getBottom(); ++y)
                    std::memcpy (to.getPixelPointer (r.getX(), y), from.getPixelPointer (r.getX(), y),
                                 (size_t) (r.getWidth() * from.pixelStride));
        }
        EXPECT_TRUE (samePixels (expected, clipped));
    }
}

TEST (RecordedPaint, ReplayKeepsToTheClipAndRefusesWhatItCannotRepeat)
{
    RecordedPaint recording;
    ASSERT_TRUE (recording.record ({ 0, 0, 100, 64 }, {}, paintSample));

    // Inside a clip the replay gives the pixels of the whole paint there, and leaves the rest.
    // (A direct paint clipped alike can round the clip's last pixels apart: the rasteriser
    // clamps shapes to the clip's edge.)
    const auto behind = background (juce::Image::RGB, 3);
    auto whole = behind.createCopy();
    auto replayed = behind.createCopy();
    const juce::Rectangle<int> clip (30, 20, 25, 30);
    {
        juce::Graphics g (whole);
        paintSample (g);
    }
    {
        juce::Graphics g (replayed);
        g.reduceClipRegion (clip);
        ASSERT_TRUE (recording.replay (g));
    }
    auto expected = behind.createCopy();
    {
        juce::Graphics g (expected);
        g.drawImage (whole.getClippedImage (clip), clip.toFloat());
    }
    EXPECT_TRUE (samePixels (expected, replayed));

    // A scaled context would resample the recording: refused, nothing drawn.
    auto untouched = background (juce::Image::RGB, 4);
    auto scaled = untouched.createCopy();
    {
        juce::Graphics g (scaled);
        g.addTransform (juce::AffineTransform::scale (1.5f));
        EXPECT_FALSE (RecordedPaint::canReplayInto (g));
        EXPECT_FALSE (recording.replay (g));
    }
    EXPECT_TRUE (samePixels (untouched, scaled));

    // Pixels replaced rather than blended do not depend on what lies behind: not recorded.
    RecordedPaint replacing;
    EXPECT_FALSE (replacing.record ({ 0, 0, 20, 20 }, {}, [] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::red.withAlpha (0.5f));
        g.getInternalContext().fillRect ({ 2, 2, 10, 10 }, true);
    }));
    EXPECT_FALSE (replacing.isRecorded());
}
