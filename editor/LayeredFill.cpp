#include "LayeredFill.h"
#include "FastFill.h"
#include "FastFillers.h"

#include <optional>

namespace fastfill
{
using namespace detail;

void LayeredFill::fill (const juce::Graphics& g, const juce::Path& path)
{
    auto& context = g.getInternalContext();
    auto* state = StateAccess::of (context);
    auto* list = state != nullptr ? dynamic_cast<Regions::RectangleListRegion*> (state->clip.get()) : nullptr;
    bool queueable = list != nullptr && list->clip.getNumRectangles() == 1 && ! state->fillType.isTiledImage()
                     && ! (state->fillType.isGradient() && state->fillType.gradient->isRadial);
    if (queueable)
    {
        const juce::Image::BitmapData data (state->image, juce::Image::BitmapData::readOnly);
        queueable = pixelsOf (data) != Pixels::other;
    }
    if (! queueable)
    {
        flush();
        fastfill::fillPath (g, path);
        return;
    }

    // What fillPath does up to its table: nothing for an empty clip or a shape outside it.
    if (context.isClipEmpty() || path.isEmpty())
        return;
    const auto trans = state->transform.getTransformWith (juce::AffineTransform());
    const auto clipRect = state->clip->getClipBounds();
    if (! path.getBoundsTransformed (trans).getSmallestIntegerContainer().intersects (clipRect))
        return;

    if (used == maxLayers || (used > 0 && (image != state->image || clip != clipRect)))
        flush();
    image = state->image;
    clip = clipRect;

    auto& layer = layers[(size_t) used++];
    layer.table.build (clipRect, path, trans);
    const auto& fill = state->fillType;
    layer.gradient = fill.isGradient();
    if (! layer.gradient)
    {
        layer.colour = fill.colour.getPixelARGB();
        return;
    }
    // The renderer's gradient set-up (fillShape), and its colour table.
    layer.linear = *fill.gradient;
    layer.linear.multiplyOpacity (fill.getOpacity());
    layer.gradientTransform = state->transform.getTransformWith (fill.transform).translated (-0.5f, -0.5f);
    if (layer.gradientTransform.isOnlyTranslation())
    {
        layer.linear.point1.applyTransform (layer.gradientTransform);
        layer.linear.point2.applyTransform (layer.gradientTransform);
        layer.gradientTransform = {};
    }
    layer.numColours = layer.linear.createLookupTable (layer.gradientTransform, layer.lookup);
}

void LayeredFill::stroke (const juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type)
{
    outline.clear();
    type.createStrokedPath (outline, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    fill (g, outline);
}

void LayeredFill::flush()
{
    if (used == 0)
        return;
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        if (pixelsOf (data) == Pixels::rgb)
            drawRows<juce::PixelRGB> (data);
        else
            drawRows<juce::PixelARGB> (data);
    }
    used = 0;
    image = {};
}

template <class P>
void LayeredFill::drawRows (const juce::Image::BitmapData& data)
{
    std::optional<SolidFiller<P>> solid[maxLayers];
    std::optional<LinearGradientFiller<P>> linear[maxLayers];
    for (int i = 0; i < used; ++i)
    {
        const auto& layer = layers[(size_t) i];
        if (layer.gradient)
            linear[i].emplace (data, layer.linear, layer.gradientTransform, layer.lookup, layer.numColours);
        else
            solid[i].emplace (SolidFiller<P> { data, layer.colour });
    }
    for (int y = clip.getY(); y < clip.getBottom(); ++y)
        for (int i = 0; i < used; ++i)
        {
            if (layers[(size_t) i].gradient)
                layers[(size_t) i].table.iterateRow (y, *linear[i]);
            else
                layers[(size_t) i].table.iterateRow (y, *solid[i]);
        }
}
} // namespace fastfill
