/*
 * Tests that the fastfill routines give the pixels juce::Graphics gives. Each case paints the same
 * noisy starting image twice, once through the framework and once through fastfill with the same
 * clip, transform and fill, and firstDifference must then return an empty string. Paths are
 * crossed with solid, translucent and gradient fills and with plain, scaled, clipped and shifted
 * contexts in RGB and ARGB images, and rectangles and rounded rectangles get sweeps of their own.
 * A KeptShape is reused across calls and must match a whole paint when only part of its limit, or
 * an image with its own origin, is painted, while copyOpaqueImage must match drawImageAt or return
 * false.
 */
#include "editor/FastFill.h"
#include "PixelCompare.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace
{
using pixelcompare::firstDifference;
using pixelcompare::noisyImage;

// x runs from 3 to 283 in steps of 0.5 (j = 560 gives 283) and y swings within 40 of 60; the two
// lines after the loop drop to y = 150 and go back to x = 3, closing the area under the trace.
juce::Path traceLikePath()
{
    // A spiky line over 561 points closed down to the bottom edge, as the analyser draws.
    juce::Path p;
    for (int j = 0; j <= 560; ++j)
    {
        const float x = 3.0f + (float) j * 0.5f;
        const float y = 60.0f + 40.0f * std::sin ((float) j * 0.05f) * std::cos ((float) j * 0.31f);
        // The first point starts the subpath and every later point extends it.
        j == 0 ? p.startNewSubPath (x, y) : p.lineTo (x, y);
    }
    p.lineTo (283.0f, 150.0f);
    p.lineTo (3.0f, 150.0f);
    p.closeSubPath();
    return p;
}
} // namespace

TEST (FastFill, FillsEveryPixelAsTheFrameworkDoes)
{
    struct Shape
    {
        const char* name;
        juce::Path path;
    };
    // Fractional edges everywhere: a rounded rectangle on non-integer coordinates, the trace
    // stroked 3.5 wide, and a 36 by 36 circle.
    juce::Path rounded, stroked, ellipse;
    rounded.addRoundedRectangle (juce::Rectangle<float> (10.3f, 12.6f, 240.0f, 110.0f), 12.0f);
    juce::PathStrokeType (3.5f).createStrokedPath (stroked, traceLikePath());
    ellipse.addEllipse (100.0f, 40.0f, 36.0f, 36.0f);
    const Shape shapes[] = { { "trace", traceLikePath() }, { "rounded", rounded }, { "stroke", stroked },
                             { "ellipse", ellipse } };

    struct Fill
    {
        const char* name;
        std::function<void (juce::Graphics&)> set;
    };
    // Solid, alpha-blended, linear gradient and radial gradient brushes are all compared against
    // the framework.
    const Fill fills[] = {
        { "opaque", [] (juce::Graphics& g) { g.setColour (juce::Colour (0xff1460ff)); } },
        { "grey", [] (juce::Graphics& g) { g.setColour (juce::Colour (0xff808080)); } },
        { "faint", [] (juce::Graphics& g) { g.setColour (juce::Colour (0xff1460ff).withAlpha (0.07f)); } },
        { "half", [] (juce::Graphics& g) { g.setColour (juce::Colour (0xffae67f4).withAlpha (0.5f)); } },
        { "vertical gradient",
          [] (juce::Graphics& g)
          {
              g.setGradientFill (juce::ColourGradient (juce::Colour (0xff30adff).withAlpha (0.25f), 0.0f, 5.0f,
                                                       juce::Colour (0xff30adff).withAlpha (0.025f), 0.0f, 150.0f, false));
          } },
        { "card gradient",
          [] (juce::Graphics& g)
          {
              g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.95f), 10.0f, 12.0f,
                                                       juce::Colour (0xfff9fbff), 10.0f, 122.0f, false));
          } },
        { "diagonal gradient",
          [] (juce::Graphics& g)
          {
              g.setGradientFill (juce::ColourGradient (juce::Colours::red.withAlpha (0.6f), 0.0f, 0.0f,
                                                       juce::Colours::blue, 300.0f, 150.0f, false));
          } },
        { "radial gradient",
          [] (juce::Graphics& g)
          {
              g.setGradientFill (juce::ColourGradient (juce::Colours::red, 100.0f, 60.0f, juce::Colours::blue.withAlpha (0.3f),
                                                       160.0f, 60.0f, true));
          } },
    };

    struct Context
    {
        const char* name;
        std::function<void (juce::Graphics&)> set;
    };
    // Contexts change how the path maps to pixels: none, a non-integer scale, a rectangle clip
    // with a scale, a two-rectangle clip with a sub-pixel shift, and a clip by a rounded path.
    const Context contexts[] = {
        { "plain", [] (juce::Graphics&) {} },
        { "zoom 113", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.13f)); } },
        { "zoom 150, clipped",
          [] (juce::Graphics& g)
          {
              // The clip comes before the transform, so it is in device pixels and does not scale.
              g.reduceClipRegion (37, 20, 211, 90);
              g.addTransform (juce::AffineTransform::scale (1.5f));
          } },
        { "two rectangles, shifted",
          [] (juce::Graphics& g)
          {
              juce::RectangleList<int> list;
              list.add ({ 0, 0, 120, 200 });
              list.add ({ 180, 30, 60, 50 });
              g.reduceClipRegion (list);
              g.addTransform (juce::AffineTransform::translation (0.4f, -2.7f));
          } },
        { "rounded clip",
          [] (juce::Graphics& g)
          {
              juce::Path clip;
              clip.addRoundedRectangle (20.0f, 10.0f, 200.0f, 120.0f, 30.0f);
              g.reduceClipRegion (clip);
          } },
    };

    // 2 formats, 4 shapes, 8 fills and 5 contexts give 320 compared cases.
    for (auto format : { juce::Image::RGB, juce::Image::ARGB })
        for (const auto& shape : shapes)
            for (const auto& fill : fills)
                for (const auto& context : contexts)
                {
                    SCOPED_TRACE (std::string (format == juce::Image::RGB ? "RGB " : "ARGB ") + shape.name + ", "
                                  + fill.name + ", " + context.name);
                    // The noisy background makes any wrong blend with existing pixels visible, and
                    // both images start as identical copies.
                    const auto expected = noisyImage (format, 300, 200);
                    const auto actual = expected.createCopy();
                    {
                        juce::Graphics g (expected);
                        context.set (g);
                        fill.set (g);
                        g.fillPath (shape.path);
                    }
                    {
                        juce::Graphics g (actual);
                        context.set (g);
                        fill.set (g);
                        fastfill::fillPath (g, shape.path);
                    }
                    // An empty string means every pixel matched.
                    EXPECT_EQ (firstDifference (actual, expected), "");
                }
}

TEST (FastFill, RoundedRectangleIsTheFrameworksRoundedRectangle)
{
    const auto expected = noisyImage (juce::Image::RGB, 200, 120);
    const auto actual = expected.createCopy();
    // A fractional position and a 0.87 scale put the corners and edges between pixel boundaries.
    const juce::Rectangle<float> area (7.5f, 9.25f, 170.0f, 95.0f);
    {
        juce::Graphics g (expected);
        g.addTransform (juce::AffineTransform::scale (0.87f));
        g.setColour (juce::Colours::black.withAlpha (0.155f));
        g.fillRoundedRectangle (area, 12.0f);
    }
    {
        juce::Graphics g (actual);
        g.addTransform (juce::AffineTransform::scale (0.87f));
        g.setColour (juce::Colours::black.withAlpha (0.155f));
        fastfill::fillRoundedRectangle (g, area, 12.0f);
    }
    EXPECT_EQ (firstDifference (actual, expected), "");
}

TEST (FastFill, RectanglesAreTheFrameworksRectangles)
{
    // Includes rectangles thinner than a pixel (height 0.7, width 0.6), so their edges get partial
    // coverage only.
    const juce::Rectangle<float> rects[] = { { 0.0f, 40.0f, 280.0f, 150.0f }, { 10.3f, 7.6f, 200.2f, 0.7f },
                                             { 33.5f, 20.25f, 0.6f, 90.0f }, { 5.1f, 5.9f, 260.4f, 1.6f } };
    const juce::Colour colours[] = { juce::Colour (0xffedf3fd), juce::Colour (0xff080f20), juce::Colour (0x471460ff) };
    // 2 formats, 4 zooms, 2 clip settings, 4 rectangles and 3 colours give 192 cases.
    for (auto format : { juce::Image::RGB, juce::Image::ARGB })
        for (float zoom : { 1.0f, 0.87f, 1.13f, 1.5f })
            for (bool clipped : { false, true })
                for (const auto& r : rects)
                    for (auto colour : colours)
                    {
                        SCOPED_TRACE (r.toString().toStdString() + " zoom " + std::to_string (zoom)
                                      + (clipped ? " clipped" : "") + " " + colour.toDisplayString (true).toStdString());
                        const auto expected = noisyImage (format, 300, 200);
                        const auto actual = expected.createCopy();
                        auto paint = [&] (const juce::Image& image, bool fast)
                        {
                            juce::Graphics g (image);
                            if (clipped)
                            {
                                juce::RectangleList<int> list;
                                list.add ({ 0, 0, 150, 120 });
                                list.add ({ 170, 50, 60, 130 });
                                g.reduceClipRegion (list);
                            }
                            g.addTransform (juce::AffineTransform::scale (zoom));
                            g.setColour (colour);
                            // One lambda paints both images, so the fill call is the only thing
                            // that differs.
                            fast ? fastfill::fillRect (g, r) : g.fillRect (r);
                        };
                        paint (expected, false);
                        paint (actual, true);
                        EXPECT_EQ (firstDifference (actual, expected), "");
                    }
}

TEST (FastFill, AKeptShapePaintsWhatAWholePaintDrawsInAnyPartOfItsLimit)
{
    juce::Path stroked;
    juce::PathStrokeType (8.0f).createStrokedPath (stroked, traceLikePath());
    // limit is passed to the kept shape and also clipped in the context, so the framework paint is
    // bounded the same way.
    const juce::Rectangle<int> limit (3, 8, 280, 140);
    // One KeptShape lives across all zooms, and zoom 1 comes back last, so its kept state must
    // follow a scale change and a return to an earlier one.
    fastfill::KeptShape kept;
    for (float zoom : { 1.0f, 1.13f, 1.5f, 1.0f })
    {
        SCOPED_TRACE (zoom);
        auto paint = [&] (const juce::Image& image, bool keep, juce::Rectangle<int> part)
        {
            juce::Graphics g (image);
            // part is clipped in device pixels before the zoom; limit is clipped afterwards, in
            // the scaled space.
            g.reduceClipRegion (part);
            g.addTransform (juce::AffineTransform::scale (zoom));
            g.reduceClipRegion (limit);
            g.setColour (juce::Colour (0xff1460ff).withAlpha (0.09f));
            if (! keep)
                g.fillPath (stroked);
            else
                ASSERT_TRUE (kept.fill (g, stroked, limit));
        };
        const auto whole = noisyImage (juce::Image::RGB, 450, 250);
        auto everything = whole.createCopy();
        // The framework paints the full image, then the kept shape paints a copy of the same noise
        // over the same area.
        paint (whole, false, whole.getBounds());
        paint (everything, true, whole.getBounds());
        EXPECT_EQ (firstDifference (everything, whole), "");

        // A part of the window: inside it, the pixels of the whole paint.
        const juce::Rectangle<int> part (57, 31, 101, 77);
        // Only pixels inside part are painted here; the rest stays noise.
        auto partly = noisyImage (juce::Image::RGB, 450, 250);
        paint (partly, true, part);
        // Relies on noisyImage giving the same pixels for the same arguments, so the expected
        // image is fresh noise with the part copied in from the whole paint.
        auto expected = noisyImage (juce::Image::RGB, 450, 250);
        {
            juce::Graphics g (expected);
            g.drawImage (whole.getClippedImage (part), part.toFloat());
        }
        EXPECT_EQ (firstDifference (partly, expected), "");
    }
}

TEST (FastFill, AKeptShapePaintsTheSameIntoAnAreaOfItsOwn)
{
    // A window paints each changed area into an image of that area's size, with the origin moved
    // to its corner: the kept table is moved by whole pixels, not built again.
    juce::Path stroked;
    juce::PathStrokeType (8.0f).createStrokedPath (stroked, traceLikePath());
    const juce::Rectangle<int> limit (3, 8, 280, 140);
    fastfill::KeptShape kept;
    for (float zoom : { 1.0f, 1.13f, 1.5f })
    {
        SCOPED_TRACE (zoom);
        const auto whole = noisyImage (juce::Image::RGB, 450, 250);
        {
            juce::Graphics g (whole);
            g.addTransform (juce::AffineTransform::scale (zoom));
            g.reduceClipRegion (limit);
            g.setColour (juce::Colour (0xff1460ff).withAlpha (0.09f));
            g.fillPath (stroked);
        }
        const juce::Rectangle<int> area (61, 17, 173, 119);
        // The same destination pixels as the whole paint started from, in an image of the area's size.
        auto own = noisyImage (juce::Image::RGB, 450, 250).getClippedImage (area).createCopy();
        {
            // The renderer's origin is minus the area's corner, so a point drawn at (x, y) lands
            // at (x - 61, y - 17) in own, clipped to own's bounds.
            juce::LowLevelGraphicsSoftwareRenderer renderer (own, -area.getPosition(), juce::RectangleList<int> (own.getBounds()));
            juce::Graphics g (renderer);
            g.addTransform (juce::AffineTransform::scale (zoom));
            g.reduceClipRegion (limit);
            g.setColour (juce::Colour (0xff1460ff).withAlpha (0.09f));
            ASSERT_TRUE (kept.fill (g, stroked, limit));
        }
        // Unlike the other tests this allows up to 1 step per channel instead of exact equality.
        int largest = 0;
        const auto truth = whole.getClippedImage (area);
        for (int y = 0; y < own.getHeight(); ++y)
            for (int x = 0; x < own.getWidth(); ++x)
            {
                const auto a = own.getPixelAt (x, y), b = truth.getPixelAt (x, y);
                largest = juce::jmax (largest, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                      std::abs (a.getBlue() - b.getBlue()));
            }
        EXPECT_LE (largest, 1);
    }
}

TEST (FastFill, AnOpaqueImageCopiedIsTheFrameworksImageDrawn)
{
    // A backdrop drawn at a window's origin, or at an origin of its own, through clips of bands
    // reaching past the image: the pixels the framework's drawImageAt gives. Where a copy would
    // not be exact (a translucent colour, a scale, translucent pixels) nothing is drawn.
    const auto backdrop = noisyImage (juce::Image::RGB, 260, 170, 3);
    struct Case
    {
        const char* name;
        juce::Point<int> origin;
        std::vector<juce::Rectangle<int>> bands; // none: the whole image
        // Whether copyOpaqueImage is expected to draw, before the target format is taken into
        // account.
        bool copies;
    };
    const Case cases[] = {
        { "whole", {}, {}, true },
        { "bands", {}, { { 0, 0, 40, 300 }, { 40, 10, 100, 20 }, { 150, 100, 200, 90 } }, true },
        { "own origin", { -30, 12 }, { { 5, 5, 120, 60 }, { 130, 0, 20, 200 } }, true },
    };
    for (const auto& c : cases)
        for (auto targetFormat : { juce::Image::RGB, juce::Image::ARGB })
        {
            SCOPED_TRACE (std::string (c.name) + (targetFormat == juce::Image::RGB ? ", opaque" : ", translucent"));
            const auto expected = noisyImage (targetFormat, 300, 200, 9);
            const auto actual = expected.createCopy();
            auto paint = [&] (const juce::Image& image, bool copy)
            {
                juce::Graphics g (image);
                if (! c.bands.empty())
                {
                    juce::RectangleList<int> list;
                    for (const auto& band : c.bands)
                        list.add (band);
                    g.reduceClipRegion (list);
                }
                g.setOrigin (c.origin);
                // The framework branch yields true so both branches return a bool.
                return copy ? fastfill::copyOpaqueImage (g, backdrop) : (g.drawImageAt (backdrop, 0, 0), true);
            };
            paint (expected, false);
            const bool copied = paint (actual, true);
            // Every case expects a copy, so only an ARGB target makes copyOpaqueImage return false
            // here.
            EXPECT_EQ (copied, c.copies && targetFormat == juce::Image::RGB);
            // Pixels are compared only when a copy was reported.
            if (copied)
                EXPECT_EQ (firstDifference (actual, expected), "");
        }

    const auto target = noisyImage (juce::Image::RGB, 300, 200, 9);
    juce::Graphics g (target);
    // A reduced opacity, a scale and an ARGB source are each refused.
    g.setOpacity (0.5f);
    EXPECT_FALSE (fastfill::copyOpaqueImage (g, backdrop));
    g.setOpacity (1.0f);
    g.addTransform (juce::AffineTransform::scale (1.5f));
    EXPECT_FALSE (fastfill::copyOpaqueImage (g, backdrop));
    // A temporary Graphics on the target is enough, since only the return value is checked.
    EXPECT_FALSE (fastfill::copyOpaqueImage (juce::Graphics (target), noisyImage (juce::Image::ARGB, 20, 20)));
}
