#include "editor/LayeredFill.h"
#include "PixelCompare.h"

#include <gtest/gtest.h>
#include <functional>
#include <iterator>

namespace
{
using pixelcompare::firstDifference;
using pixelcompare::noisyImage;

constexpr int tracePoints = 561;

/** An analyser trace over a plot: 561 points of a random walk with spikes, flat runs pinned to
    the plot's bottom (silence) or top (clipped), as the display draws them. */
void randomTrace (juce::Random& random, juce::Rectangle<float> plot, float* xs, float* ys)
{
    float level = random.nextFloat();
    for (int j = 0; j < tracePoints; ++j)
    {
        level += (random.nextFloat() - 0.5f) * (random.nextInt (8) == 0 ? 0.6f : 0.05f);
        const float q = juce::jlimit (0.0f, 1.0f, level);
        xs[j] = plot.getX() + (float) j / 560.0f * plot.getWidth();
        ys[j] = plot.getBottom() - q * plot.getHeight();
    }
}

/** Three traces as the display draws them: random lines over plot, the areas under them. */
struct ThreeTraces
{
    float xs[3][tracePoints], ys[3][tracePoints];
    juce::Path lines[3], fills[3];
    LinePolygons fillPolygons[3];

    ThreeTraces (juce::Random& random, juce::Rectangle<float> plot)
    {
        for (int t = 0; t < 3; ++t)
        {
            randomTrace (random, plot, xs[t], ys[t]);
            for (int j = 0; j < tracePoints; ++j)
                j == 0 ? lines[t].startNewSubPath (xs[t][j], ys[t][j]) : lines[t].lineTo (xs[t][j], ys[t][j]);
            fills[t] = lines[t];
            fills[t].lineTo (plot.getBottomRight());
            fills[t].lineTo (plot.getBottomLeft());
            fills[t].closeSubPath();
            fillPolygons[t].startPolygon (xs[t][0], ys[t][0]);
            for (int j = 1; j < tracePoints; ++j)
                fillPolygons[t].lineTo (xs[t][j], ys[t][j]);
            fillPolygons[t].lineTo (plot.getRight(), plot.getBottom());
            fillPolygons[t].lineTo (plot.getX(), plot.getBottom());
        }
    }

    /** Each trace's gradient fill, then its wide and narrow strokes, within limit: through the
        queue when one is given (as paths, or as polygons and polylines), else by the framework
        itself. */
    void paint (juce::Graphics& g, juce::Rectangle<float> plot, juce::Rectangle<int> limit,
                fastfill::LayeredFill* layers, bool polylines = false) const
    {
        const juce::Colour colours[3] = { juce::Colour (0xff2f7fff), juce::Colour (0xff1fc7d4), juce::Colour (0xffe7b965) };
        const juce::PathStrokeType wide (3.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        const juce::PathStrokeType narrow (1.35f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        for (int t = 0; t < 3; ++t)
        {
            const auto c = colours[t];
            g.setGradientFill (juce::ColourGradient (c.withAlpha (0.25f), plot.getX(), plot.getY(), c.withAlpha (0.025f),
                                                     plot.getX(), plot.getBottom(), false));
            if (layers == nullptr)
            {
                g.fillPath (fills[t]);
                g.setColour (c.withAlpha (0.1f));
                g.strokePath (lines[t], wide);
                g.setColour (c.withAlpha (0.72f));
                g.strokePath (lines[t], narrow);
            }
            else if (polylines)
            {
                layers->fill (g, fillPolygons[t], limit);
                g.setColour (c.withAlpha (0.1f));
                layers->strokePolyline (g, xs[t], ys[t], tracePoints, wide, limit);
                g.setColour (c.withAlpha (0.72f));
                layers->strokePolyline (g, xs[t], ys[t], tracePoints, narrow, limit);
            }
            else
            {
                layers->fill (g, fills[t], limit);
                g.setColour (c.withAlpha (0.1f));
                layers->stroke (g, lines[t], wide, limit);
                g.setColour (c.withAlpha (0.72f));
                layers->stroke (g, lines[t], narrow, limit);
            }
        }
        if (layers != nullptr)
            layers->flush();
    }
};
} // namespace

TEST (LayeredFill, AnalyserTracesInAnyBandsOfThePlotArePaintedAsAWholePaintDrawsThem)
{
    // Three traces, each a gradient fill down to the plot's bottom and two strokes, over many
    // random frames. The whole plot painted by the framework is the reference; the queue paints
    // the same pixels into any list of bands of it, at the zooms the editor paints at.
    const juce::Rectangle<float> plot (14.0f, 9.0f, 371.0f, 170.0f);
    const auto limit = plot.toNearestInt();
    struct Context
    {
        const char* name;
        float zoom;
        juce::Point<int> origin;
        std::vector<juce::Rectangle<int>> bands; // device pixels; none for the whole image
    };
    const Context contexts[] = {
        { "100 %, whole", 1.0f, {}, {} },
        { "113 %, bands side by side", 1.13f, {},
          { { 50, 20, 40, 100 }, { 90, 60, 40, 150 }, { 130, 0, 31, 300 }, { 161, 140, 70, 30 }, { 161, 30, 70, 50 } } },
        { "150 %, one band across the plot's edge", 1.5f, {}, { { 300, 100, 400, 80 } } },
        { "75 %, moved origin", 0.75f, { 3, -2 }, { { 0, 0, 60, 200 }, { 61, 10, 100, 40 }, { 200, 50, 20, 90 } } },
    };

    juce::Random random (2024);
    fastfill::LayeredFill layers;
    for (int frame = 0; frame < 40; ++frame)
    {
        const ThreeTraces traces (random, plot);
        const auto format = frame % 2 == 0 ? juce::Image::RGB : juce::Image::ARGB;
        for (size_t k = 0; k < 2 * std::size (contexts); ++k) // each context, as paths and as polylines
        {
            const auto& context = contexts[k / 2];
            const bool polylines = k % 2 == 1;
            SCOPED_TRACE ("frame " + std::to_string (frame) + ", " + context.name + (polylines ? ", as polylines" : ", as paths"));
            auto paint = [&] (const juce::Image& image, bool layered)
            {
                juce::Graphics g (image);
                if (layered && ! context.bands.empty())
                {
                    juce::RectangleList<int> list;
                    for (const auto& band : context.bands)
                        list.add (band);
                    g.reduceClipRegion (list);
                }
                g.setOrigin (context.origin);
                g.addTransform (juce::AffineTransform::scale (context.zoom));
                g.reduceClipRegion (limit);
                traces.paint (g, plot, limit, layered ? &layers : nullptr, polylines);
            };
            const auto before = noisyImage (format, 600, 280, frame);
            const auto whole = before.createCopy();
            paint (whole, false);
            // The reference: the whole paint inside the bands, the image as it was elsewhere.
            auto expected = whole;
            if (! context.bands.empty())
            {
                expected = before.createCopy();
                const juce::Image::BitmapData from (whole, juce::Image::BitmapData::readOnly);
                const juce::Image::BitmapData to (expected, juce::Image::BitmapData::writeOnly);
                for (auto band : context.bands)
                {
                    band = band.getIntersection (expected.getBounds());
                    for (int y = band.getY(); y < band.getBottom(); ++y)
                        std::memcpy (to.getPixelPointer (band.getX(), y), from.getPixelPointer (band.getX(), y),
                                     (size_t) (band.getWidth() * from.pixelStride));
                }
            }
            const auto actual = before.createCopy();
            paint (actual, true);
            EXPECT_EQ (firstDifference (actual, expected), "");
        }
    }
}

TEST (LayeredFill, PlacedByWholePixelsAnAreaInAnImageOfItsOwnGetsWhatAWholePaintHasThere)
{
    // A window paints each area into an image of its own whose origin is the area's corner. A
    // queue placed by whole pixels gives there, over many random frames, the pixels the
    // framework's paint of the whole image at its origin has, at the zooms the editor paints at.
    const juce::Rectangle<float> plot (14.0f, 9.0f, 371.0f, 170.0f);
    const auto limit = plot.toNearestInt();
    const juce::Rectangle<int> areas[] = { { 37, 12, 200, 150 }, { 301, 99, 120, 64 }, { 0, 0, 600, 280 }, { 5, 3, 17, 250 } };

    juce::Random random (77);
    fastfill::LayeredFill layers (true);
    for (int frame = 0; frame < 24; ++frame)
    {
        const ThreeTraces traces (random, plot);
        const auto format = frame % 2 == 0 ? juce::Image::RGB : juce::Image::ARGB;
        for (float zoom : { 1.0f, 1.5f, 0.75f })
        {
            bool polylines = false;
            auto paint = [&] (juce::Graphics& g, bool layered)
            {
                g.addTransform (juce::AffineTransform::scale (zoom));
                g.reduceClipRegion (limit);
                traces.paint (g, plot, limit, layered ? &layers : nullptr, polylines);
            };
            const auto before = noisyImage (format, 600, 280, frame);
            const auto whole = before.createCopy();
            {
                juce::Graphics g (whole);
                paint (g, false);
            }
            for (size_t k = 0; k < 2 * std::size (areas); ++k) // each area, as paths and as polylines
            {
                const auto& area = areas[k / 2];
                polylines = k % 2 == 1;
                SCOPED_TRACE ("frame " + std::to_string (frame) + ", zoom " + std::to_string (zoom) + ", area at "
                              + area.toString().toStdString() + (polylines ? ", as polylines" : ", as paths"));
                const auto own = before.getClippedImage (area).createCopy();
                {
                    juce::Graphics g (own);
                    g.setOrigin (-area.getPosition());
                    paint (g, true);
                }
                EXPECT_EQ (firstDifference (own, whole.getClippedImage (area).createCopy()), "");
            }
        }
    }
}

TEST (LayeredFill, ShapesOfAnyKindKeepTheirOrderThroughAFullQueueAndAFillItCannotHold)
{
    // Curved shapes, even-odd winding, more shapes than the queue holds and a radial gradient
    // (filled at once, after what the queue holds): every pixel as the framework fills them.
    juce::Path ellipse, ring, star;
    ellipse.addEllipse (20.0f, 15.0f, 150.0f, 90.0f);
    ring.addEllipse (60.0f, 30.0f, 120.0f, 120.0f);
    ring.addEllipse (90.0f, 60.0f, 60.0f, 60.0f);
    ring.setUsingNonZeroWinding (false);
    star.addStar ({ 140.0f, 80.0f }, 7, 20.0f, 70.0f, 0.3f);
    const juce::Rectangle<int> limit (5, 3, 220, 150);

    const auto expected = noisyImage (juce::Image::RGB, 260, 180, 5);
    const auto actual = expected.createCopy();
    fastfill::LayeredFill layers;
    auto paint = [&] (const juce::Image& image, bool layered)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (1.13f));
        g.reduceClipRegion (limit);
        auto fill = [&] (const juce::Path& p) { layered ? layers.fill (g, p, limit) : g.fillPath (p); };
        for (int round = 0; round < 5; ++round)
        {
            g.setColour (juce::Colour (0x40ff2000).withRotatedHue (0.1f * (float) round));
            fill (ellipse);
            g.setColour (juce::Colour (0x3000a0ff));
            fill (ring);
            g.setColour (juce::Colour (0x5020ff40));
            fill (star);
        }
        g.setGradientFill (juce::ColourGradient (juce::Colours::yellow, 140.0f, 80.0f, juce::Colours::blue.withAlpha (0.2f),
                                                 200.0f, 80.0f, true));
        fill (star);
        g.setColour (juce::Colour (0x40ffffff));
        fill (ellipse);
        if (layered)
            layers.flush();
    };
    paint (expected, false);
    paint (actual, true);
    EXPECT_EQ (firstDifference (actual, expected), "");
}
