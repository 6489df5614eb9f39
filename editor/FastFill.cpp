/*
 * Fills paths, rectangles and cached shapes, and copies opaque images, by taking the software
 * renderer's own state (transform, clip, fill, target image) and writing the pixels directly.
 * Where that state cannot be reached, or the fill, clip or pixel layout is one the fillers do not
 * handle, each function either calls the matching Graphics method or returns false. Each call
 * opens the target image's BitmapData for reading and writing. It then picks a filler for that
 * layout (SolidFiller or LinearGradientFiller) and drives it with an edge table, a ScanlineTable,
 * RectangleInClip or ClippedFiller. KeptShape is the only part that keeps state between calls: its
 * edge table, the fractional transform and the bounds it was built for.
 */
#include "FastFill.h"
#include "FastFillers.h"
#include "ScanlineTable.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
using namespace fastfill::detail;

/** Passes on only the pixels inside one rectangle of the table, moved by whole pixels: iterating
    a table built for a larger area through it paints what the table clipped to that rectangle
    would, where the shape moved by that many pixels lies. */
template <class Filler>
struct ClippedFiller
{
    Filler& filler;
    juce::Rectangle<int> area; // in the table's pixels
    juce::Point<int> shift;    // from the table's pixels to the image's
    // Set by setEdgeTableYPos. While false, every pixel and line call is dropped, so the wrapped
    // filler never writes a row outside the area.
    bool rowInside = false;

    // Rows outside the area are not forwarded, so the wrapped filler keeps its previous line
    // pointer, but nothing draws through it until an inside row arrives.
    void setEdgeTableYPos (int y) noexcept
    {
        rowInside = y >= area.getY() && y < area.getBottom();
        if (rowInside)
            filler.setEdgeTableYPos (y + shift.y);
    }

    bool inside (int x) const noexcept { return rowInside && x >= area.getX() && x < area.getRight(); }
    forcedinline void handleEdgeTablePixel (int x, int level) noexcept { if (inside (x)) filler.handleEdgeTablePixel (x + shift.x, level); }
    forcedinline void handleEdgeTablePixelFull (int x) noexcept { if (inside (x)) filler.handleEdgeTablePixelFull (x + shift.x); }

    void handleEdgeTableLine (int x, int width, int level) noexcept
    {
        // Clamps the run to the area's columns. For example, a run at x 5 of width 10 with the
        // area spanning 8 to 12 gives left 8 and right 12, so 4 pixels are forwarded at 8 +
        // shift.x.
        const int left = juce::jmax (x, area.getX()), right = juce::jmin (x + width, area.getRight());
        if (rowInside && right > left)
            filler.handleEdgeTableLine (left + shift.x, right - left, level);
    }
};

/** The renderer's iteration of a rectangle with fractional edges over a clip made of rectangles
    (its private RectangleListRegion::SubRectangleIteratorFloat), step for step. */
struct RectangleInClip
{
    const juce::RectangleList<int>& clip;
    juce::Rectangle<float> area;

    template <class Renderer>
    void iterate (Renderer& r) const noexcept
    {
        // f holds the area's whole-pixel extents (total* including partial edges) and the coverage
        // alphas of its partial edges and corners.
        const rh::FloatRectangleRasterisingInfo f (area);
        for (auto& i : clip)
        {
            const auto clipLeft = i.getX(), clipRight = i.getRight(), clipTop = i.getY(), clipBottom = i.getBottom();
            // Skips clip rectangles that the area's total pixel extent does not overlap.
            if (! (f.totalBottom > clipTop && f.totalTop < clipBottom && f.totalRight > clipLeft && f.totalLeft < clipRight))
                continue;
            // A one-pixel-wide area only touches column f.left: a partial top pixel, then full
            // middle rows, then a partial bottom pixel.
            if (f.isOnePixelWide())
            {
                // The partial top row lies at totalTop and is drawn only when that row is inside
                // this clip rectangle. The bottom row at f.bottom is tested the same way against
                // clipBottom.
                if (f.topAlpha != 0 && f.totalTop >= clipTop)
                {
                    r.setEdgeTableYPos (f.totalTop);
                    r.handleEdgeTablePixel (f.left, f.topAlpha);
                }
                const auto y1 = juce::jmax (clipTop, f.top), y2 = juce::jmin (f.bottom, clipBottom);
                if (y2 - y1 > 0)
                    r.handleEdgeTableRectangleFull (f.left, y1, 1, y2 - y1);
                if (f.bottomAlpha != 0 && f.bottom < clipBottom)
                {
                    r.setEdgeTableYPos (f.bottom);
                    r.handleEdgeTablePixel (f.left, f.bottomAlpha);
                }
                continue;
            }

            const auto clippedLeft = juce::jmax (f.left, clipLeft);
            const auto clippedWidth = juce::jmin (f.right, clipRight) - clippedLeft;
            // The partial left column sits at totalLeft and the right one at f.right, each drawn
            // only when it falls inside this clip rectangle's side.
            const bool doLeftAlpha = f.leftAlpha != 0 && f.totalLeft >= clipLeft;
            const bool doRightAlpha = f.rightAlpha != 0 && f.right < clipRight;
            if (f.topAlpha != 0 && f.totalTop >= clipTop)
            {
                r.setEdgeTableYPos (f.totalTop);
                if (doLeftAlpha) r.handleEdgeTablePixel (f.totalLeft, f.getTopLeftCornerAlpha());
                if (clippedWidth > 0) r.handleEdgeTableLine (clippedLeft, clippedWidth, f.topAlpha);
                if (doRightAlpha) r.handleEdgeTablePixel (f.right, f.getTopRightCornerAlpha());
            }
            const auto y1 = juce::jmax (clipTop, f.top), y2 = juce::jmin (f.bottom, clipBottom);
            const auto h = y2 - y1;
            // One middle row uses the row calls and taller spans use the rectangle calls, matching
            // the renderer's calls. A height of zero or less draws no middle.
            if (h == 1)
            {
                r.setEdgeTableYPos (y1);
                if (doLeftAlpha) r.handleEdgeTablePixel (f.totalLeft, f.leftAlpha);
                if (clippedWidth > 0) r.handleEdgeTableLineFull (clippedLeft, clippedWidth);
                if (doRightAlpha) r.handleEdgeTablePixel (f.right, f.rightAlpha);
            }
            else if (h > 1)
            {
                if (doLeftAlpha) r.handleEdgeTableRectangle (f.totalLeft, y1, 1, h, f.leftAlpha);
                if (clippedWidth > 0) r.handleEdgeTableRectangleFull (clippedLeft, y1, clippedWidth, h);
                if (doRightAlpha) r.handleEdgeTableRectangle (f.right, y1, 1, h, f.rightAlpha);
            }
            if (f.bottomAlpha != 0 && f.bottom < clipBottom)
            {
                r.setEdgeTableYPos (f.bottom);
                if (doLeftAlpha) r.handleEdgeTablePixel (f.totalLeft, f.getBottomLeftCornerAlpha());
                if (clippedWidth > 0) r.handleEdgeTableLine (clippedLeft, clippedWidth, f.bottomAlpha);
                if (doRightAlpha) r.handleEdgeTablePixel (f.right, f.getBottomRightCornerAlpha());
            }
        }
    }
};

template <class P, class Table>
void fillTable (const Table& table, const juce::Image::BitmapData& data, const juce::FillType& fill,
                const juce::ColourGradient* gradient, const juce::AffineTransform& gradientTransform,
                const juce::PixelARGB* colours, int numColours)
{
    // A non-null gradient selects the gradient filler; otherwise the solid colour is taken from
    // fill. P is the image's pixel type.
    if (gradient != nullptr)
    {
        LinearGradientFiller<P> filler (data, *gradient, gradientTransform, colours, numColours);
        table.iterate (filler);
    }
    else
    {
        SolidFiller<P> filler { data, fill.colour.getPixelARGB() };
        table.iterate (filler);
    }
}
} // namespace

namespace fastfill
{
void fillPath (const juce::Graphics& g, const juce::Path& path)
{
    auto& context = g.getInternalContext();
    auto* state = StateAccess::of (context);
    // Tiled images and radial gradients are fills these fillers do not write, so they go through
    // the framework unchanged.
    if (state == nullptr || state->fillType.isTiledImage() || (state->fillType.isGradient() && state->fillType.gradient->isRadial))
    {
        g.fillPath (path);
        return;
    }

    // What Graphics::fillPath and the renderer's fillPath and fillShape do, step by step.
    if (context.isClipEmpty() || path.isEmpty() || state->clip == nullptr)
        return;
    // Composing with the identity gives the full transform from path coordinates to image pixels.
    const auto trans = state->transform.getTransformWith (juce::AffineTransform());
    const auto clipRect = state->clip->getClipBounds();
    // Returns early when the path's transformed bounds miss the clip, as the framework's fill
    // does.
    if (! path.getBoundsTransformed (trans).getSmallestIntegerContainer().intersects (clipRect))
        return;

    const auto& fill = state->fillType;
    juce::Image::BitmapData data (state->image, juce::Image::BitmapData::readWrite);
    const auto pixels = pixelsOf (data);

    // Within a single clip rectangle (the bounds the table is built for), clipping the
    // framework's table changes nothing: the same table, built faster, is all there is to fill.
    auto* list = dynamic_cast<Regions::RectangleListRegion*> (state->clip.get());
    // With exactly one clip rectangle and a known layout, no framework region is built; the
    // ScanlineTable at the end is filled instead.
    const bool oneRectangle = list != nullptr && list->clip.getNumRectangles() == 1;

    Regions::Base::Ptr shape;
    if (! oneRectangle || pixels == Pixels::other)
    {
        // Otherwise the framework's edge-table region for the path is clipped by the current clip.
        // A null result means nothing is left to draw.
        shape = new Regions::EdgeTableRegion (clipRect, path, trans);
        shape = state->clip->applyClipTo (shape);
        if (shape == nullptr)
            return;
    }

    juce::ColourGradient gradient;
    juce::AffineTransform gradientTransform;
    bool isIdentity = false;
    if (fill.isGradient())
    {
        gradient = *fill.gradient;
        gradient.multiplyOpacity (fill.getOpacity());
        // The half-pixel shift, and folding a pure translation into the gradient's points, follow
        // the renderer's shape fill, so the lookup table and pixel colours come out the same.
        gradientTransform = state->transform.getTransformWith (fill.transform).translated (-0.5f, -0.5f);
        isIdentity = gradientTransform.isOnlyTranslation();
        if (isIdentity)
        {
            gradient.point1.applyTransform (gradientTransform);
            gradient.point2.applyTransform (gradientTransform);
            gradientTransform = {};
        }
    }

    auto* region = dynamic_cast<Regions::EdgeTableRegion*> (shape.get());
    // This covers a clipped shape that is no longer an edge-table region, and every unknown
    // layout, since for those a shape is always built. The framework's own region fill draws both.
    if (shape != nullptr && (region == nullptr || pixels == Pixels::other))
    {
        if (fill.isGradient())
            shape->fillAllWithGradient (*state, gradient, gradientTransform, isIdentity);
        else
            shape->fillAllWithColour (*state, fill.colour.getPixelARGB(), false);
        return;
    }

    juce::HeapBlock<juce::PixelARGB> colours;
    int numColours = 0;
    if (fill.isGradient())
        numColours = gradient.createLookupTable (gradientTransform, colours);

    const auto* gradientOrNull = fill.isGradient() ? &gradient : nullptr;
    // The generic lambda instantiates fillTable for either table type and for the pixel type the
    // image uses.
    auto fillWith = [&] (const auto& table)
    {
        if (pixels == Pixels::rgb)
            fillTable<juce::PixelRGB> (table, data, fill, gradientOrNull, gradientTransform, colours, numColours);
        else
            fillTable<juce::PixelARGB> (table, data, fill, gradientOrNull, gradientTransform, colours, numColours);
    };
    // A region here means the clip was not a single rectangle: the framework's clipped table is
    // filled. Otherwise a ScanlineTable is built over the clip bounds.
    if (region != nullptr)
    {
        fillWith (region->edgeTable);
        return;
    }
    ScanlineTable table;
    table.build (clipRect, path, trans);
    fillWith (table);
}

void fillRect (const juce::Graphics& g, juce::Rectangle<float> area)
{
    auto* state = StateAccess::of (g.getInternalContext());
    auto* list = state != nullptr ? dynamic_cast<Regions::RectangleListRegion*> (state->clip.get()) : nullptr;
    // Falls back for clips that are not rectangle lists, for non-colour fills and for rotated
    // transforms.
    if (list == nullptr || ! state->fillType.isColour() || state->transform.isRotated)
    {
        g.fillRect (area);
        return;
    }
    // What the renderer's fillRect and its rectangle-list clip do.
    const auto target = state->transform.isOnlyTranslated ? state->transform.translated (area)
                                                          : state->transform.transformed (area);
    // The rectangle is iterated separately against each clip rectangle, with its fractional edges
    // blended as partial pixels.
    const RectangleInClip iterator { list->clip, target };
    juce::Image::BitmapData data (state->image, juce::Image::BitmapData::readWrite);
    const auto colour = state->fillType.colour.getPixelARGB();
    const auto pixels = pixelsOf (data);
    // A layout other than RGB or ARGB falls back to Graphics::fillRect.
    if (pixels == Pixels::rgb)
    {
        SolidFiller<juce::PixelRGB> filler { data, colour };
        iterator.iterate (filler);
    }
    else if (pixels == Pixels::argb)
    {
        SolidFiller<juce::PixelARGB> filler { data, colour };
        iterator.iterate (filler);
    }
    else
        g.fillRect (area);
}

bool KeptShape::fill (const juce::Graphics& g, const juce::Path& path, juce::Rectangle<int> limit)
{
    auto* state = StateAccess::of (g.getInternalContext());
    auto* list = state != nullptr ? dynamic_cast<Regions::RectangleListRegion*> (state->clip.get()) : nullptr;
    // Returns false before touching the image, so the caller can fall back to its own fill.
    if (list == nullptr || ! state->fillType.isColour() || state->transform.isRotated || path.isEmpty())
        return false;
    juce::Image::BitmapData data (state->image, juce::Image::BitmapData::readWrite);
    const auto pixels = pixelsOf (data);
    if (pixels == Pixels::other)
        return false;

    // The table that a paint with the whole limit as its clip builds (the renderer's fillPath),
    // kept for the transform without its whole pixels of translation: a window paints each
    // area into an image of its own, with its own origin, and the same shape moved by whole
    // pixels covers the same pixels moved (a table built at each origin may round an edge
    // 1/256 of a pixel apart).
    const auto full = state->transform.getTransformWith (juce::AffineTransform());
    // Only the whole pixels of the translation become the shift. For example, a translation of
    // 10.25 and -3.5 gives shift (10, -4), and trans keeps 0.25 and 0.5, so the cached table stays
    // valid as the origin moves by whole pixels.
    const juce::Point<int> shift ((int) std::floor (full.getTranslationX()), (int) std::floor (full.getTranslationY()));
    const auto trans = full.translated ((float) -shift.x, (float) -shift.y);
    // The limit in image pixels, moved into the table's pixels by removing the shift.
    const auto bounds = (state->transform.isOnlyTranslated ? state->transform.translated (limit)
                                                           : state->transform.transformed (limit)) - shift;
    // The table is rebuilt only when the fractional transform or the bounds change. The path
    // itself is not compared, so a different path with the same transform and bounds reuses the
    // old table.
    if (table == nullptr || trans != tableTransform || bounds != tableBounds)
    {
        table = std::make_unique<juce::EdgeTable> (bounds, path, trans);
        table->optimiseTable();
        tableTransform = trans;
        tableBounds = bounds;
    }
    // A shape outside its bounds needs no drawing. The table is still kept, and the call reports
    // success.
    if (! path.getBoundsTransformed (trans).getSmallestIntegerContainer().intersects (bounds))
        return true;

    const auto colour = state->fillType.colour.getPixelARGB();
    auto paintInside = [&] (auto& filler)
    {
        for (const auto& r : list->clip)
        {
            // Each clip rectangle is moved into the table's pixels and cut to the table's bounds.
            // ClippedFiller adds the shift back, so the filler's own shift stays zero.
            ClippedFiller<std::remove_reference_t<decltype (filler)>> clipped { filler, (r - shift).getIntersection (bounds),
                                                                                shift };
            // Clip rectangles that miss the bounds are skipped without iterating the table.
            if (! clipped.area.isEmpty())
                table->iterate (clipped);
        }
    };
    if (pixels == Pixels::rgb)
    {
        SolidFiller<juce::PixelRGB> filler { data, colour };
        paintInside (filler);
    }
    else
    {
        SolidFiller<juce::PixelARGB> filler { data, colour };
        paintInside (filler);
    }
    return true;
}

bool copyOpaqueImage (const juce::Graphics& g, const juce::Image& image)
{
    auto* state = StateAccess::of (g.getInternalContext());
    auto* list = state != nullptr ? dynamic_cast<Regions::RectangleListRegion*> (state->clip.get()) : nullptr;
    // A plain byte copy only matches the blit when the translation is whole, the current colour is
    // opaque, and both images are RGB.
    if (list == nullptr || ! state->transform.isOnlyTranslated || state->fillType.colour.getAlpha() != 0xff
        || image.getFormat() != juce::Image::RGB || state->image.getFormat() != juce::Image::RGB)
        return false;
    const juce::Image::BitmapData to (state->image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
    if (pixelsOf (to) != Pixels::rgb || pixelsOf (from) != Pixels::rgb)
        return false;
    // The renderer's image blit: the image at its whole-pixel place, within the target and the
    // clip, each row of an opaque image into opaque pixels a plain copy of its bytes.
    const auto offset = state->transform.offset;
    // The image placed at its offset and cut to the target's bounds; each clip rectangle then cuts
    // it further.
    const auto placed = image.getBounds().translated (offset.x, offset.y).getIntersection (state->image.getBounds());
    for (const auto& r : list->clip)
    {
        // An empty intersection runs no rows. Source rows and columns are the target's minus the
        // offset.
        const auto area = r.getIntersection (placed);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            std::memcpy (to.getPixelPointer (area.getX(), y), from.getPixelPointer (area.getX() - offset.x, y - offset.y),
                         (size_t) area.getWidth() * sizeof (juce::PixelRGB));
    }
    return true;
}

void fillRoundedRectangle (const juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    juce::Path p;
    p.addRoundedRectangle (area, cornerSize);
    // Going through fillPath gives the rounded rectangle the same fallbacks and fillers as any
    // other path.
    fillPath (g, p);
}
} // namespace fastfill
