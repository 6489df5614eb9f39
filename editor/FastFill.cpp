#include "FastFill.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
namespace rh = juce::RenderingHelpers;
using State = rh::SoftwareRendererSavedState;
using Regions = rh::ClipRegions<State>;

/** The software renderer's current state, which the framework keeps behind a protected member. */
struct StateAccess : juce::LowLevelGraphicsSoftwareRenderer
{
    static State* of (juce::LowLevelGraphicsContext& context)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context);
        if (renderer == nullptr)
            return nullptr;
        auto stackMember = &StateAccess::stack;
        return &*(renderer->*stackMember);
    }
};

/** The bytes a pixel of type P holds for colour c: its premultiplied channels in memory order. */
template <class P>
void bytesOf (juce::PixelARGB c, std::uint8_t* out) noexcept
{
    P pixel;
    pixel.set (c);
    std::memcpy (out, &pixel, sizeof (P));
}

/** Blends the premultiplied colour c over n pixels of P bytes from d. Per channel this is the
    framework's PixelRGB/PixelARGB::blend: min (255, c + (d * (256 - alpha of c)) / 256, rounded
    down), in 16-bit lanes so that the compiler blends a block of pixels at once. */
template <class P>
void blendRun (void* dest, int n, juce::PixelARGB c) noexcept
{
    constexpr int bytes = (int) sizeof (P);
    std::uint8_t s[4];
    bytesOf<P> (c, s);
    const auto inv = (std::uint16_t) (0x100 - c.getAlpha());
    auto* d = static_cast<std::uint8_t*> (dest);
    const int total = n * bytes;
    int i = 0;

    constexpr int block = 16 * bytes;
    if (total >= block)
    {
        std::uint8_t pattern[block];
        for (int k = 0; k < block; ++k)
            pattern[k] = s[k % bytes];
        for (; i + block <= total; i += block)
            for (int k = 0; k < block; ++k)
            {
                const auto v = (std::uint16_t) (pattern[k] + ((std::uint16_t) (d[i + k] * inv) >> 8));
                d[i + k] = (std::uint8_t) (v > 255 ? 255 : v);
            }
    }
    for (int k = 0; i < total; ++i, k = k + 1 == bytes ? 0 : k + 1)
    {
        const auto v = (unsigned) (s[k] + ((unsigned) (d[i] * inv) >> 8));
        d[i] = (std::uint8_t) (v > 255 ? 255 : v);
    }
}

/** Sets n pixels of P bytes from d to colour c, as the framework's PixelRGB/PixelARGB::set. */
template <class P>
void setRun (void* dest, int n, juce::PixelARGB c) noexcept
{
    std::uint8_t s[4];
    bytesOf<P> (c, s);
    auto* d = static_cast<std::uint8_t*> (dest);
    for (int i = 0; i < n; ++i, d += sizeof (P))
        std::memcpy (d, s, sizeof (P));
}

/** The colour that PixelRGB/PixelARGB::blend (c, extraAlpha) blends: each channel scaled by
    extraAlpha / 256, rounded down. */
juce::PixelARGB scaledBy (juce::PixelARGB c, int extraAlpha) noexcept
{
    const auto even = juce::maskPixelComponents ((juce::uint32) extraAlpha * c.getEvenBytes());
    const auto odd = juce::maskPixelComponents ((juce::uint32) extraAlpha * c.getOddBytes());
    return juce::PixelARGB ((juce::uint8) (odd >> 16), (juce::uint8) (even >> 16), (juce::uint8) odd, (juce::uint8) even);
}

/** The framework's solid-colour filler (EdgeTableFillers::SolidColour, blending), with its runs
    blended a block at a time. */
template <class P>
struct SolidFiller
{
    const juce::Image::BitmapData& data;
    const juce::PixelARGB colour;
    std::uint8_t* line = nullptr;

    P* at (int x) const noexcept { return reinterpret_cast<P*> (line + x * data.pixelStride); }
    void setEdgeTableYPos (int y) noexcept { line = data.getLinePointer (y); }
    void handleEdgeTablePixel (int x, int level) const noexcept { at (x)->blend (colour, (juce::uint32) level); }
    void handleEdgeTablePixelFull (int x) const noexcept { at (x)->blend (colour); }

    void handleEdgeTableLine (int x, int width, int level) const noexcept
    {
        auto p = colour;
        p.multiplyAlpha (level);
        if (p.getAlpha() >= 0xff)
            setRun<P> (at (x), width, p);
        else
            blendRun<P> (at (x), width, p);
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept { handleEdgeTableLine (x, width, 0xff); }

    void handleEdgeTableRectangle (int x, int y, int width, int height, int level) noexcept
    {
        auto p = colour;
        p.multiplyAlpha (level);
        setEdgeTableYPos (y);
        auto* first = line + x * data.pixelStride;
        if (p.getAlpha() >= 0xff)
        {
            // Every row gets the same bytes: set one, copy it.
            setRun<P> (first, width, p);
            for (int row = 1; row < height; ++row)
                std::memcpy (first + row * data.lineStride, first, (size_t) width * sizeof (P));
        }
        else
        {
            for (int row = 0; row < height; ++row)
                blendRun<P> (first + row * data.lineStride, width, p);
        }
    }

    void handleEdgeTableRectangleFull (int x, int y, int width, int height) noexcept
    {
        handleEdgeTableRectangle (x, y, width, height, 0xff);
    }
};

/** Passes on only the pixels inside one rectangle of the table, moved by whole pixels: iterating
    a table built for a larger area through it paints what the table clipped to that rectangle
    would, where the shape moved by that many pixels lies. */
template <class Filler>
struct ClippedFiller
{
    Filler& filler;
    juce::Rectangle<int> area; // in the table's pixels
    juce::Point<int> shift;    // from the table's pixels to the image's
    bool rowInside = false;

    void setEdgeTableYPos (int y) noexcept
    {
        rowInside = y >= area.getY() && y < area.getBottom();
        if (rowInside)
            filler.setEdgeTableYPos (y + shift.y);
    }

    bool inside (int x) const noexcept { return rowInside && x >= area.getX() && x < area.getRight(); }
    void handleEdgeTablePixel (int x, int level) noexcept { if (inside (x)) filler.handleEdgeTablePixel (x + shift.x, level); }
    void handleEdgeTablePixelFull (int x) noexcept { if (inside (x)) filler.handleEdgeTablePixelFull (x + shift.x); }

    void handleEdgeTableLine (int x, int width, int level) noexcept
    {
        const int left = juce::jmax (x, area.getX()), right = juce::jmin (x + width, area.getRight());
        if (rowInside && right > left)
            filler.handleEdgeTableLine (left + shift.x, right - left, level);
    }
};

/** The framework's linear-gradient filler (EdgeTableFillers::Gradient with
    GradientPixelIterators::Linear). A vertical gradient has one colour per row, so its runs are
    blended a block at a time; any other direction blends pixel by pixel as the framework does. */
template <class P>
struct LinearGradientFiller : rh::GradientPixelIterators::Linear
{
    LinearGradientFiller (const juce::Image::BitmapData& d, const juce::ColourGradient& gradient,
                          const juce::AffineTransform& transform, const juce::PixelARGB* colours, int numColours)
        : Linear (gradient, transform, colours, numColours - 1), data (d)
    {
    }

    const juce::Image::BitmapData& data;
    std::uint8_t* line = nullptr;

    P* at (int x) const noexcept { return reinterpret_cast<P*> (line + x * data.pixelStride); }

    void setEdgeTableYPos (int y) noexcept
    {
        line = data.getLinePointer (y);
        setY (y);
    }

    void handleEdgeTablePixel (int x, int level) const noexcept { at (x)->blend (getPixel (x), (juce::uint32) level); }
    void handleEdgeTablePixelFull (int x) const noexcept { at (x)->blend (getPixel (x)); }

    void handleEdgeTableLine (int x, int width, int level) const noexcept
    {
        if (vertical)
        {
            blendRun<P> (at (x), width, level < 0xff ? scaledBy (linePix, level) : linePix);
            return;
        }
        auto* dest = at (x);
        for (int end = x + width; x < end; ++x, ++dest)
        {
            if (level < 0xff)
                dest->blend (getPixel (x), (juce::uint32) level);
            else
                dest->blend (getPixel (x));
        }
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept { handleEdgeTableLine (x, width, 0xff); }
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
        const rh::FloatRectangleRasterisingInfo f (area);
        for (auto& i : clip)
        {
            const auto clipLeft = i.getX(), clipRight = i.getRight(), clipTop = i.getY(), clipBottom = i.getBottom();
            if (! (f.totalBottom > clipTop && f.totalTop < clipBottom && f.totalRight > clipLeft && f.totalLeft < clipRight))
                continue;
            if (f.isOnePixelWide())
            {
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

template <class P>
void fillTable (const juce::EdgeTable& table, const juce::Image::BitmapData& data, const juce::FillType& fill,
                const juce::ColourGradient* gradient, const juce::AffineTransform& gradientTransform,
                const juce::PixelARGB* colours, int numColours)
{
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

/** The pixel layouts the fillers here write; any other goes through the framework. */
enum class Pixels
{
    rgb,
    argb,
    other
};

Pixels pixelsOf (const juce::Image::BitmapData& data) noexcept
{
    if (data.pixelFormat == juce::Image::RGB && data.pixelStride == (int) sizeof (juce::PixelRGB))
        return Pixels::rgb;
    if (data.pixelFormat == juce::Image::ARGB && data.pixelStride == (int) sizeof (juce::PixelARGB))
        return Pixels::argb;
    return Pixels::other;
}
} // namespace

namespace fastfill
{
void fillPath (const juce::Graphics& g, const juce::Path& path)
{
    auto& context = g.getInternalContext();
    auto* state = StateAccess::of (context);
    if (state == nullptr || state->fillType.isTiledImage() || (state->fillType.isGradient() && state->fillType.gradient->isRadial))
    {
        g.fillPath (path);
        return;
    }

    // What Graphics::fillPath and the renderer's fillPath and fillShape do, step by step.
    if (context.isClipEmpty() || path.isEmpty() || state->clip == nullptr)
        return;
    const auto trans = state->transform.getTransformWith (juce::AffineTransform());
    const auto clipRect = state->clip->getClipBounds();
    if (! path.getBoundsTransformed (trans).getSmallestIntegerContainer().intersects (clipRect))
        return;

    Regions::Base::Ptr shape (new Regions::EdgeTableRegion (clipRect, path, trans));
    shape = state->clip->applyClipTo (shape);
    if (shape == nullptr)
        return;

    const auto& fill = state->fillType;
    juce::ColourGradient gradient;
    juce::AffineTransform gradientTransform;
    bool isIdentity = false;
    if (fill.isGradient())
    {
        gradient = *fill.gradient;
        gradient.multiplyOpacity (fill.getOpacity());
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
    juce::Image::BitmapData data (state->image, juce::Image::BitmapData::readWrite);
    const auto pixels = pixelsOf (data);
    if (region == nullptr || pixels == Pixels::other)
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
    if (pixels == Pixels::rgb)
        fillTable<juce::PixelRGB> (region->edgeTable, data, fill, gradientOrNull, gradientTransform, colours, numColours);
    else
        fillTable<juce::PixelARGB> (region->edgeTable, data, fill, gradientOrNull, gradientTransform, colours, numColours);
}

void fillRect (const juce::Graphics& g, juce::Rectangle<float> area)
{
    auto* state = StateAccess::of (g.getInternalContext());
    auto* list = state != nullptr ? dynamic_cast<Regions::RectangleListRegion*> (state->clip.get()) : nullptr;
    if (list == nullptr || ! state->fillType.isColour() || state->transform.isRotated)
    {
        g.fillRect (area);
        return;
    }
    // What the renderer's fillRect and its rectangle-list clip do.
    const auto target = state->transform.isOnlyTranslated ? state->transform.translated (area)
                                                          : state->transform.transformed (area);
    const RectangleInClip iterator { list->clip, target };
    juce::Image::BitmapData data (state->image, juce::Image::BitmapData::readWrite);
    const auto colour = state->fillType.colour.getPixelARGB();
    const auto pixels = pixelsOf (data);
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
    const juce::Point<int> shift ((int) std::floor (full.getTranslationX()), (int) std::floor (full.getTranslationY()));
    const auto trans = full.translated ((float) -shift.x, (float) -shift.y);
    const auto bounds = (state->transform.isOnlyTranslated ? state->transform.translated (limit)
                                                           : state->transform.transformed (limit)) - shift;
    if (table == nullptr || trans != tableTransform || bounds != tableBounds)
    {
        table = std::make_unique<juce::EdgeTable> (bounds, path, trans);
        table->optimiseTable();
        tableTransform = trans;
        tableBounds = bounds;
    }
    if (! path.getBoundsTransformed (trans).getSmallestIntegerContainer().intersects (bounds))
        return true;

    const auto colour = state->fillType.colour.getPixelARGB();
    auto paintInside = [&] (auto& filler)
    {
        for (const auto& r : list->clip)
        {
            ClippedFiller<std::remove_reference_t<decltype (filler)>> clipped { filler, (r - shift).getIntersection (bounds),
                                                                                shift };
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

void fillRoundedRectangle (const juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    juce::Path p;
    p.addRoundedRectangle (area, cornerSize);
    fillPath (g, p);
}
} // namespace fastfill
