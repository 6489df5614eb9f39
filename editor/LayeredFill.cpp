/*
 * Queues fills of paths, polygons and strokes on the software renderer and draws them together, a
 * row at a time. queue inspects the context's clip, transform, fill type and pixel format, builds
 * one ScanlineTable per shape in raster pixels, and stores its solid colour or linear-gradient
 * lookup. flush then walks each row of the clip within the limit and passes every layer's
 * scanlines, in queue order, through InSpan or InSpans to a SolidFiller or LinearGradientFiller.
 * The queue flushes itself when it is full or when a new shape's image, origin, clip or limit
 * differs. Contexts it cannot take flush the queue and fill at once.
 */
#include "LayeredFill.h"
#include "FastFill.h"
#include "FastFillers.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace fastfill
{
using namespace detail;

namespace
{
/** The single pixels of a clipped filler: passed on where Clip's inside (x) holds. */
template <class Clip>
struct PixelsInside
{
    // Base for the clipping wrappers through CRTP: the derived type supplies inside (x) and
    // filler, and single pixels are dropped unless inside.
    forcedinline void handleEdgeTablePixel (int x, int level) noexcept
    {
        auto& clip = static_cast<Clip&> (*this);
        if (clip.inside (x))
            clip.filler.handleEdgeTablePixel (x, level);
    }

    forcedinline void handleEdgeTablePixelFull (int x) noexcept
    {
        auto& clip = static_cast<Clip&> (*this);
        if (clip.inside (x))
            clip.filler.handleEdgeTablePixelFull (x);
    }
};

/** Passes on only what lies inside one span of a row. */
template <class Filler>
struct InSpan : PixelsInside<InSpan<Filler>>
{
    Filler& filler;
    int start, end;

    void setEdgeTableYPos (int y) noexcept { filler.setEdgeTableYPos (y); }
    // Spans are half-open, [start, end).
    forcedinline bool inside (int x) const noexcept { return x >= start && x < end; }

    void handleEdgeTableLine (int x, int width, int level) noexcept
    {
        // A run is cut to the span: x 5 with width 10 against span [8, 12) passes x 8 with width
        // 4.
        const int from = juce::jmax (x, start), to = juce::jmin (x + width, end);
        if (to > from)
            filler.handleEdgeTableLine (from, to - from, level);
    }
};

/** Passes on only what lies inside a row's spans of the clip. Pixels and runs arrive from left
    to right, so a cursor walks the spans once per row. */
template <class Filler>
struct InSpans : PixelsInside<InSpans<Filler>>
{
    Filler& filler;
    const juce::Range<int>* spans = nullptr;
    int numSpans = 0, next = 0;

    void setEdgeTableYPos (int y) noexcept
    {
        // The cursor restarts at each row because x restarts from the left.
        next = 0;
        filler.setEdgeTableYPos (y);
    }

    forcedinline bool inside (int x) noexcept
    {
        // The cursor only moves forward, which relies on pixels arriving in rising x and on spans
        // sorted and not overlapping.
        while (next < numSpans && spans[next].getEnd() <= x)
            ++next;
        return next < numSpans && spans[next].getStart() <= x;
    }

    void handleEdgeTableLine (int x, int width, int level) noexcept
    {
        const int end = x + width;
        // Skips spans ending before the run, then splits the run over every span that starts
        // before its end: run [3, 20) against [0, 5) and [10, 15) passes [3, 5) and [10, 15).
        while (next < numSpans && spans[next].getEnd() <= x)
            ++next;
        for (int k = next; k < numSpans && spans[k].getStart() < end; ++k)
        {
            const int from = juce::jmax (x, spans[k].getStart()), to = juce::jmin (end, spans[k].getEnd());
            if (to > from)
                filler.handleEdgeTableLine (from, to - from, level);
        }
    }
};

bool sameRectangles (const juce::RectangleList<int>& a, const juce::RectangleList<int>& b) noexcept
{
    // Rectangles are compared in order, so the same region listed in another order counts as
    // different and costs only an extra flush.
    if (a.getNumRectangles() != b.getNumRectangles())
        return false;
    for (int i = 0; i < a.getNumRectangles(); ++i)
        if (a.getRectangle (i) != b.getRectangle (i))
            return false;
    return true;
}
} // namespace

void LayeredFill::fill (const juce::Graphics& g, const juce::Path& path, juce::Rectangle<int> limit)
{
    // The lambdas let queue take the shape's bounds, build its table, or fill it directly, without
    // knowing the shape's type.
    queue (
        g, limit, path.isEmpty(), [&path] (const juce::AffineTransform& t) { return path.getBoundsTransformed (t); },
        [&path] (ScanlineTable& table, juce::Rectangle<int> area, const juce::AffineTransform& t) { table.build (area, path, t); },
        [&g, &path] { fastfill::fillPath (g, path); });
}

void LayeredFill::fill (const juce::Graphics& g, const LinePolygons& polygons, juce::Rectangle<int> limit)
{
    queue (
        g, limit, polygons.isEmpty(), [&polygons] (const juce::AffineTransform& t) { return polygons.getBounds().transformedBy (t); },
        [&polygons] (ScanlineTable& table, juce::Rectangle<int> area, const juce::AffineTransform& t)
        { table.build (area, polygons, t); },
        [&g, &polygons] { fastfill::fillPath (g, polygons.toPath()); });
}

template <class Bounds, class Build, class FillAtOnce>
void LayeredFill::queue (const juce::Graphics& g, juce::Rectangle<int> limit, bool empty, Bounds boundsThrough,
                         Build build, FillAtOnce fillAtOnce)
{
    auto& context = g.getInternalContext();
    auto* state = StateAccess::of (context);
    // Queued only when StateAccess::of finds a state and its clip is a list of rectangles.
    auto* list = state != nullptr ? dynamic_cast<Regions::RectangleListRegion*> (state->clip.get()) : nullptr;
    // Image fills, rotations and radial gradients are filled at once.
    bool queueable = list != nullptr && ! state->fillType.isTiledImage() && ! state->transform.isRotated
                     && ! (state->fillType.isGradient() && state->fillType.gradient->isRadial);
    if (queueable)
    {
        const juce::Image::BitmapData data (state->image, juce::Image::BitmapData::readOnly);
        // A target pixelsOf reports as other is also filled at once.
        queueable = pixelsOf (data) != Pixels::other;
    }
    if (! queueable)
    {
        // Flushing first keeps the queued shapes under this one, in the order they were asked for.
        flush();
        fillAtOnce();
        return;
    }

    // Nothing to draw; the queue is left as it is.
    if (context.isClipEmpty() || empty)
        return;
    // See the constructor: the translation of whole pixels taken off the context's
    // transform exactly, to be added back to the pixels. A context at the origin keeps
    // everything as it is; a translation of fractions of a pixel stays in.
    const auto& transform = state->transform;
    juce::Point<int> origin;
    juce::AffineTransform frame, gradientFrame;
    // Without whole-pixel placement the full transform stays in frame and origin stays zero.
    if (! placedByWholePixels)
    {
        frame = transform.getTransformWith (juce::AffineTransform());
        gradientFrame = transform.getTransformWith (state->fillType.transform);
    }
    else if (transform.isOnlyTranslated)
    {
        origin = transform.offset;
        gradientFrame = state->fillType.transform;
    }
    else
    {
        frame = transform.complexTransform;
        const float tx = frame.getTranslationX(), ty = frame.getTranslationY();
        // Only whole, moderate translations are taken out: tx 12, ty -3 gives origin (12, -3) and
        // keeps only the scale in frame; tx 12.5 stays in frame.
        if (tx == std::floor (tx) && ty == std::floor (ty) && std::abs (tx) < 1.0e6f && std::abs (ty) < 1.0e6f)
        {
            origin = { (int) tx, (int) ty };
            frame.mat02 = 0.0f;
            frame.mat12 = 0.0f;
        }
        // The gradient goes through the fill's own transform and then the same frame as the shape.
        gradientFrame = state->fillType.transform.followedBy (frame);
    }
    const auto trans = frame;
    // The table a paint clipped to the whole limit builds (see KeptShape), for the rows of the
    // clip, reaching a pixel beyond the clip on either side: the framework clamps the points of
    // a shape beyond the table into its first and last column, which the clip leaves out.
    const auto whole = transform.isOnlyTranslated ? limit + (placedByWholePixels ? juce::Point<int>() : transform.offset)
                                                  : limit.transformedBy (frame);
    auto clipHere = list->clip;
    // The clip, moved into the same raster pixels as the tables.
    clipHere.offsetAll (-origin);
    const auto clipBounds = clipHere.getBounds();
    const auto area = clipBounds.withLeft (clipBounds.getX() - 1).withRight (clipBounds.getRight() + 1).getIntersection (whole);
    // A shape whose bounds miss the area is skipped without taking a layer.
    if (area.isEmpty() || ! boundsThrough (trans).getSmallestIntegerContainer().intersects (area))
        return;

    // One pass draws every layer with one image, shift, clip and limit, so any difference or a
    // full queue flushes first.
    if (used == maxLayers
        || (used > 0 && (image != state->image || shift != origin || ! sameRectangles (clip, clipHere) || wholeLimit != whole)))
        flush();
    image = state->image;
    shift = origin;
    clip = clipHere;
    wholeLimit = whole;

    // Layers and their tables are reused between flushes; build overwrites the table.
    auto& layer = layers[(size_t) used++];
    build (layer.table, area, trans);
    const auto& fill = state->fillType;
    layer.gradient = fill.isGradient();
    if (! layer.gradient)
    {
        // Colour::getPixelARGB gives the premultiplied pixel the solid filler blends.
        layer.colour = fill.colour.getPixelARGB();
        return;
    }
    // The renderer's gradient set-up (fillShape), and its colour table.
    layer.linear = *fill.gradient;
    // The fill's opacity is folded into the gradient's colours.
    layer.linear.multiplyOpacity (fill.getOpacity());
    layer.gradientTransform = gradientFrame.translated (-0.5f, -0.5f);
    // A pure translation is baked into the gradient's points and the transform reset to identity,
    // as the renderer's set-up does.
    if (layer.gradientTransform.isOnlyTranslation())
    {
        layer.linear.point1.applyTransform (layer.gradientTransform);
        layer.linear.point2.applyTransform (layer.gradientTransform);
        layer.gradientTransform = {};
    }
    // The lookup is filled here; numColours gives its length.
    layer.numColours = layer.linear.createLookupTable (layer.gradientTransform, layer.lookup);
}

void LayeredFill::stroke (const juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type,
                          juce::Rectangle<int> limit)
{
    outline.clear();
    // The outline is flattened at the context's physical pixel scale, as strokePath would flatten
    // it.
    type.createStrokedPath (outline, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    fill (g, outline, limit);
}

void LayeredFill::strokePolyline (const juce::Graphics& g, const float* x, const float* y, int n,
                                  const juce::PathStrokeType& type, juce::Rectangle<int> limit)
{
    // Only mitred, butt-ended strokes use the direct outline; other styles build a Path and go
    // through stroke.
    if (type.getJointStyle() != juce::PathStrokeType::mitered || type.getEndStyle() != juce::PathStrokeType::butt)
    {
        juce::Path line;
        for (int j = 0; j < n; ++j)
            j == 0 ? line.startNewSubPath (x[j], y[j]) : line.lineTo (x[j], y[j]);
        stroke (g, line, type, limit);
        return;
    }
    outlinePolygons.clear();
    strokeOutline.append (x, y, n, type.getStrokeThickness(), outlinePolygons);
    fill (g, outlinePolygons, limit);
}

void LayeredFill::flush()
{
    // Nothing queued, so the image is not locked.
    if (used == 0)
        return;
    {
        // The inner scope releases the bitmap's write access before the queue is reset.
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        if (pixelsOf (data) == Pixels::rgb)
            drawRows<juce::PixelRGB> (data);
        else
            drawRows<juce::PixelARGB> (data);
    }
    used = 0;
    // Releases the image so the queue holds no reference to it between flushes.
    image = {};
}

template <class P>
void LayeredFill::drawRows (const juce::Image::BitmapData& data)
{
    // One filler per layer, built once per flush; optional avoids default-constructing the unused
    // kind.
    std::optional<SolidFiller<P>> solid[maxLayers];
    std::optional<LinearGradientFiller<P>> linear[maxLayers];
    for (int i = 0; i < used; ++i)
    {
        const auto& layer = layers[(size_t) i];
        if (layer.gradient)
        {
            linear[i].emplace (data, layer.linear, layer.gradientTransform, layer.lookup, layer.numColours);
            linear[i]->shift = shift;
        }
        else
        {
            solid[i].emplace (SolidFiller<P> { data, layer.colour });
            solid[i]->shift = shift;
        }
    }
    // Only rows where the clip meets the limit are drawn.
    const auto bounds = clip.getBounds().getIntersection (wholeLimit);
    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
    {
        // The clip's spans of this row within the limit, left to right (its rectangles never overlap).
        rowSpans.clear();
        // Each row's spans come from a scan of all the clip's rectangles, sorted by start because
        // the list is not kept in x order.
        for (const auto& r : clip)
            if (y >= r.getY() && y < r.getBottom())
            {
                const auto span = juce::Range<int> (r.getX(), r.getRight())
                                      .getIntersectionWith ({ wholeLimit.getX(), wholeLimit.getRight() });
                if (! span.isEmpty())
                    rowSpans.push_back (span);
            }
        if (rowSpans.empty())
            continue;
        std::sort (rowSpans.begin(), rowSpans.end(),
                   [] (juce::Range<int> p, juce::Range<int> q) { return p.getStart() < q.getStart(); });
        // A row with one span takes the cheaper InSpan wrapper.
        const bool oneSpan = rowSpans.size() == 1;
        // Layers are drawn in queue order within each row, so each pixel receives the same blends
        // in the same order as fills made one after another.
        for (int i = 0; i < used; ++i)
        {
            const auto& layer = layers[(size_t) i];
            if (oneSpan)
            {
                const auto span = rowSpans.front();
                if (layer.gradient)
                {
                    // The empty braces initialise the PixelsInside base.
                    InSpan<LinearGradientFiller<P>> within { {}, *linear[i], span.getStart(), span.getEnd() };
                    layer.table.iterateRow (y, within);
                }
                else
                {
                    InSpan<SolidFiller<P>> within { {}, *solid[i], span.getStart(), span.getEnd() };
                    layer.table.iterateRow (y, within);
                }
            }
            else if (layer.gradient)
            {
                InSpans<LinearGradientFiller<P>> within { {}, *linear[i], rowSpans.data(), (int) rowSpans.size() };
                layer.table.iterateRow (y, within);
            }
            else
            {
                InSpans<SolidFiller<P>> within { {}, *solid[i], rowSpans.data(), (int) rowSpans.size() };
                layer.table.iterateRow (y, within);
            }
        }
    }
}
} // namespace fastfill
