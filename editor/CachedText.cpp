/*
 * Draws single-line texts through a cache of glyph layouts shared by the whole process. A text
 * drawn again with the same font, string, area, justification and ellipsis setting reuses its
 * arranged glyphs instead of laying them out anew. The cache is a singleton map created on first
 * use and emptied all at once when it reaches 2048 entries. drawCachedText leaves empty strings,
 * and areas lying outside the clip, before reaching the cache.
 */
#include "CachedText.h"

#include <unordered_map>

namespace
{
struct LayoutKey
{
    juce::Font font;
    juce::String text;
    juce::Rectangle<float> area;
    int justification;
    bool ellipsis;

    // Equality compares every field. The hash covers only the text, the font height and the area's
    // x, y and width, so keys differing elsewhere share a bucket but stay distinct.
    bool operator== (const LayoutKey& o) const
    {
        return area == o.area && justification == o.justification && ellipsis == o.ellipsis && text == o.text
               && font == o.font;
    }
};

struct LayoutKeyHash
{
    size_t operator() (const LayoutKey& k) const noexcept
    {
        auto h = (size_t) k.text.hash();
        for (float v : { k.font.getHeight(), k.area.getX(), k.area.getY(), k.area.getWidth() })
            h = h * 31u + std::hash<float>() (v);
        return h;
    }
};

/** The layouts of the editor's texts; released with the framework's other caches at shutdown. */
class TextLayouts : public juce::DeletedAtShutdown
{
public:
    // Clearing the instance lets a later getInstance create a fresh cache rather than return the
    // deleted one.
    ~TextLayouts() override { clearSingletonInstance(); }

    const juce::GlyphArrangement& layoutOf (LayoutKey&& key)
    {
        if (auto found = layouts.find (key); found != layouts.end())
            return found->second;
        // Clearing drops every stored layout, including those whose references were returned
        // before.
        if (layouts.size() >= capacity)
            layouts.clear(); // far more texts than any editor shows: start again

        juce::GlyphArrangement arrangement;
        // The text is laid out at the origin and cut to the area's width, then justified into the
        // area.
        arrangement.addCurtailedLineOfText (key.font, key.text, 0.0f, 0.0f, key.area.getWidth(), key.ellipsis);
        arrangement.justifyGlyphs (0, arrangement.getNumGlyphs(), key.area.getX(), key.area.getY(),
                                   key.area.getWidth(), key.area.getHeight(), juce::Justification (key.justification));
        return layouts.emplace (std::move (key), std::move (arrangement)).first->second;
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (TextLayouts)

private:
    static constexpr size_t capacity = 2048;
    std::unordered_map<LayoutKey, juce::GlyphArrangement, LayoutKeyHash> layouts;
};

JUCE_IMPLEMENT_SINGLETON (TextLayouts)
} // namespace

void drawCachedText (const juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     juce::Justification justification, bool useEllipsesIfTooBig)
{
    // The clip test uses the smallest integer rectangle that contains the area.
    if (text.isEmpty() || ! g.getInternalContext().clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;
    TextLayouts::getInstance()
        ->layoutOf ({ g.getCurrentFont(), text, area, justification.getFlags(), useEllipsesIfTooBig })
        .draw (g);
}
