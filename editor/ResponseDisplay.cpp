/*
 * Paints the equaliser display in design units, where PlotMap spreads 20 Hz to 20 kHz across the
 * plot in log frequency and +24 to −24 dB down it. paintBackdropLayer draws what lies behind
 * everything: the window gradient, the opaque display backdrop, the grid, the frequency labels and
 * the header. buildDisplayCurves first rebuilds the display filters, which empties both response
 * caches, then builds each route's response curve, the live spectral curves and the dynamic zones
 * as filled paths. paintDisplay draws those curves through paintCache, then the nodes, range
 * handle, labels, status line, hints and readout; paintAnalyserTraces fills and strokes up to
 * three analyser spectra.
 */
#include "DisplayPaint.h"
#include "CachedText.h"
#include "Editor.h"
#include "FastFill.h"
#include "LayeredFill.h"

#include <cmath>

// Routes 1 and 2 each blend between their own two colours by themeMix; route 0 and any other value
// take the palette's accent.
juce::Colour routeColour (int route, float themeMix)
{
    if (route == 1)
        return juce::Colour (0xFFAE67F4).interpolatedWith (juce::Colour (0xFFC58AFF), themeMix);
    if (route == 2)
        return juce::Colour (0xFF00A8BF).interpolatedWith (juce::Colour (0xFF43D7E4), themeMix);
    return qiv::ui::PremiumLook::palette (themeMix).accent;
}

void drawTextInBox (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float fontHeight,
                    juce::Colour colour, juce::Justification justification, bool bold)
{
    g.setColour (colour);
    g.setFont (juce::Font (fontHeight, bold ? juce::Font::bold : juce::Font::plain));
    drawCachedText (g, text, area, justification, true);
}

// The first condition that holds wins, so global bypass hides audition, audition hides natural
// phase, and natural phase hides linear phase.
juce::String displayStatusText (bool globalBypass, bool auditioning, bool naturalActive, bool linearActive)
{
    if (globalBypass)
        return "GLOBAL BYPASS / DISABLE TO HEAR EQ";
    if (auditioning)
        return "BAND AUDITION / RELEASE TO RETURN";
    if (naturalActive)
        return "NATURAL PHASE / ANALOG TARGET / STATIC";
    if (linearActive)
        return "LINEAR PHASE / TARGET RESPONSE";
    return "RESPONSE + LIVE DYNAMIC GAIN";
}

juce::String frequencyAxisLabel (int hz)
{
    // Thousands are truncated, not rounded: 1500 gives "1k", 20000 gives "20k", and 500 stays
    // "500".
    return hz < 1000 ? juce::String (hz) : juce::String (hz / 1000) + "k";
}

juce::String gainAxisLabel (int db)
{
    // Only positive values get a sign added: 6 gives "+6", 0 gives "0" and −6 gives "-6".
    return (db > 0 ? "+" : "") + juce::String (db);
}

juce::String analyserBadgeText (int liftDb, int widthSetting)
{
    static const char* const widths[3] = { "NATIVE", "WIDE", "EXTRA WIDE" };
    // widthSetting is clamped, so a value outside 0..2 shows the name at the nearest end.
    return "SPECTRUM DISPLAY +" + juce::String (liftDb) + " dB / " + widths[juce::jlimit (0, 2, widthSetting)];
}

namespace
{
using displayspan::ln20;
using displayspan::ln1000;

// Curves are sampled every 3 design units; this many columns cover a plot up to 1533 units wide.
constexpr int columnStep = 3;
constexpr int maxColumns = 512;

const juce::PathStrokeType::JointStyle mitered = juce::PathStrokeType::mitered;
const juce::PathStrokeType::EndCapStyle butt = juce::PathStrokeType::butt;

juce::PathStrokeType stroke (float thickness) { return { thickness, mitered, butt }; }

/** Maps between the plot's columns, log frequencies and gains; all in design units. */
struct PlotMap
{
    juce::Rectangle<float> p;

    // 0 dB lies at the plot's vertical centre and the height spans 48 dB, so the top edge is +24
    // dB and the bottom −24 dB; in a 480-unit plot, 6 dB is 60 units.
    float yOf (float db) const noexcept { return p.getY() + p.getHeight() * 0.5f - db / 48.0f * p.getHeight(); }
    // Column 0 is 20 Hz and a column equal to the plot width is 20 kHz; half the width lands on
    // the geometric mean, about 632 Hz.
    float lnFreqOf (int column) const noexcept { return ln20 + (float) column / p.getWidth() * ln1000; }
    // The truncated width, capped at 511 × 3 = 1533 so the samples never exceed maxColumns; a
    // negative width gives a negative value and no samples.
    int lastColumn() const noexcept { return juce::jmin ((int) p.getWidth(), (maxColumns - 1) * columnStep); }

    /** The path through (P.x + i, yOf (db (i))) for i = 0, 3, 6 … up to the plot width. */
    template <typename Db>
    juce::Path curve (Db&& db) const
    {
        juce::Path path;
        // The last sample falls short of the right edge unless the width is a multiple of 3: width
        // 1000 ends at column 999.
        const int last = lastColumn();
        for (int i = 0; i <= last; i += columnStep)
        {
            const float x = p.getX() + (float) i, y = yOf (db (i));
            if (i == 0)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }
        return path;
    }
};

void fillCircle (juce::Graphics& g, float x, float y, float diameter)
{
    g.fillEllipse (x - diameter * 0.5f, y - diameter * 0.5f, diameter, diameter);
}

/** A band's raw parameter values as the painters read them. */
struct BandValues
{
    const Processor& processor;

    float raw (int band, BandParam p) const noexcept { return processor.rawBand (band, p); }
    bool enabled (int band) const noexcept { return raw (band, bandEnabled) > 0.5f; }
    int route (int band) const noexcept { return (int) raw (band, bandRoute); }
    int type (int band) const noexcept { return (int) raw (band, bandType); }
};

void outlineCircle (juce::Graphics& g, float x, float y, float diameter, float thickness)
{
    g.drawEllipse (x - diameter * 0.5f, y - diameter * 0.5f, diameter, diameter, thickness);
}
} // namespace

void Editor::paintBackdropLayer (juce::Graphics& g)
{
    const auto pal = qiv::ui::PremiumLook::palette (lookAndFeel.themeMix);
    const auto& P = plotArea;
    const PlotMap map { plotArea };
    const float h = contentHeight;

    // The window's gradient shows only in the header band and right of the display: the
    // display's opaque backdrop covers everything else from y 40 and x 1240 inwards. So the
    // gradient is filled over those two parts only, each reaching two units into the covered
    // area, which keeps the pixels at the display's edges fully painted at any zoom: every
    // pixel that shows is the one a fill of the whole window gives, at a fraction of the cost.
    // The parts meet on a whole device pixel, so no pixel is blended twice.
    {
        constexpr float gradientLeft = 1238.0f, gradientTop = 42.0f;
        const float pixels = g.getInternalContext().getPhysicalPixelScaleFactor();
        // The seam is 42 rounded up to a whole device pixel. At scale 1.25, 42 × 1.25 = 52.5
        // rounds up to 53 pixels, so the seam lies at 42.4 units; at scale 1.5 it stays at 42.
        const float seam = std::ceil (gradientTop * pixels) / pixels;
        g.setGradientFill (juce::ColourGradient (pal.raised, 0.0f, 0.0f, pal.background, 700.0f, h, false));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, designWidth, seam));
        g.fillRect (juce::Rectangle<float> (gradientLeft, seam, designWidth - gradientLeft, h - seam));
    }

    g.setColour (pal.background);
    // Drawn after the gradient, so it covers the two units each gradient part reaches into the
    // display.
    fastfill::fillRect (g, juce::Rectangle<float> (0.0f, 40.0f, 1240.0f, contentHeight - 40.0f));

    {
        juce::Graphics::ScopedSaveState clip (g);
        // The grid is clipped to the plot rounded to whole units; the saved state restores the
        // clip before the labels.
        g.reduceClipRegion (juce::roundToInt (P.getX()), juce::roundToInt (P.getY()), juce::roundToInt (P.getWidth()),
                            juce::roundToInt (P.getHeight()));

        // Grid: minor then major frequency lines, then the gain lines every 6 dB.
        static const float minorLines[] = { 30, 40, 60, 70, 80, 90, 300, 400, 600, 700, 800, 900,
                                            3000, 4000, 6000, 7000, 8000, 9000 };
        static const float majorLines[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
        g.setColour (pal.outline.withAlpha (0.28f));
        for (float f : minorLines)
            g.fillRect (juce::Rectangle<float> ((float) (int) frequencyToX (f), P.getY(), 1.0f, P.getHeight()));
        g.setColour (pal.outline.withAlpha (0.65f));
        for (float f : majorLines)
            g.fillRect (juce::Rectangle<float> ((float) (int) frequencyToX (f), P.getY(), 1.0f, P.getHeight()));
        // Nine lines from −24 to +24 dB; 0 dB takes the dimmed text colour and the others the
        // outline colour.
        for (int d = -24; d <= 24; d += 6)
        {
            g.setColour (d == 0 ? pal.textDim.withAlpha (0.55f) : pal.outline.withAlpha (0.6f));
            g.fillRect (juce::Rectangle<float> (P.getX(), (float) (int) map.yOf ((float) d), P.getWidth(), 1.0f));
        }
    }

    // Frequency labels, below the plot: nothing drawn later reaches them. Text outside the
    // clip is skipped here: each glyph would cost a copy of its shape before being clipped away.
    static const int majorHz[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    // The check covers the whole label row, 9 to 24 units below the plot, so all ten labels are
    // drawn or skipped together.
    if (g.clipRegionIntersects (juce::Rectangle<float> (0.0f, P.getBottom() + 9.0f, designWidth, 15.0f).getSmallestIntegerContainer()))
        for (int f : majorHz)
            drawTextInBox (g, frequencyAxisLabel (f), { frequencyToX ((float) f) - 20.0f, P.getBottom() + 9.0f, 40.0f, 15.0f },
                           10.0f, pal.textDim, juce::Justification::centred, false);

    // The header lies in the top 40 units; it is painted only when the clip reaches them.
    if (g.clipRegionIntersects (juce::Rectangle<int> (0, 0, (int) designWidth, 40)))
        paintHeader (g);
}

void Editor::buildDisplayCurves (std::vector<CurveShape>& shapes, float pixelScale)
{
    // Rebuilding first refreshes displayFilters and empties both response caches, so every curve
    // below reflects the present parameters and visuals.
    rebuildDisplayFilters();

    const float mix = lookAndFeel.themeMix;
    const PlotMap map { plotArea };
    const auto& P = plotArea;
    const bool firLive = processor.linearActive.load (std::memory_order_relaxed);
    const double fs = processor.engine.currentSampleRate.load (std::memory_order_relaxed);
    const juce::Colour zoneColour = juce::Colour (0xFF38BD83).interpolatedWith (juce::Colour (0xFF69E5AC), mix);
    const juce::Colour spectralColour (0xFFAE7BFF);

    const BandValues bands { processor };

    // Shapes are appended, so the vector keeps the order in which they are built here; the third
    // member is left default.
    auto fill = [&] (juce::Path path, juce::Colour colour) { shapes.push_back ({ std::move (path), colour, {} }); };
    auto strokeOf = [&] (const juce::Path& line, float thickness, juce::Colour colour)
    {
        // What Graphics::strokePath fills, made once for as long as the curve holds still.
        juce::Path outline;
        // pixelScale is passed as the stroke's extra accuracy, so the outline's curves are
        // flattened finely enough for the device pixels.
        stroke (thickness).createStrokedPath (outline, line, {}, pixelScale);
        fill (std::move (outline), colour);
    };

    // Summed static response per route, with a faint fill down to 0 dB and a glow.
    // A plot with no column (never at the laid-out sizes) has no curve.
    const bool hasColumns = map.lastColumn() >= 0;
    // A route gets a curve only when some enabled band on it is in the route view; the inner loop
    // stops at the first one it finds.
    for (int r = 0; r < 3 && hasColumns; ++r)
    {
        bool shown = false;
        for (int b = 0; b < qiv::numBands && ! shown; ++b)
            shown = bands.enabled (b) && bands.route (b) == r && isBandInRouteView (b);
        if (! shown)
            continue;

        const auto line = map.curve ([&] (int i) { return responseDbAt (map.lnFreqOf (i), r); });
        const auto c = routeColour (r, mix);
        auto area = line;
        // The fill area closes the curve to the 0 dB line at the plot's right and left edges, so a
        // boost fills down to 0 dB and a cut fills up to it.
        area.lineTo (P.getRight(), map.yOf (0.0f));
        area.lineTo (P.getX(), map.yOf (0.0f));
        area.closeSubPath();
        fill (std::move (area), c.withAlpha (0.07f));
        // A wide faint stroke gives the glow, then the 1.8-unit line lies over it.
        strokeOf (line, 8.0f, c.withAlpha (0.09f));
        strokeOf (line, 1.8f, c.withAlpha (0.86f));
    }

    // In linear phase mode neither the live curves nor the dynamic zones are built.
    if (! firLive && hasColumns)
    {
        // The live curve of every route holding a spectral band.
        for (int r = 0; r < 3; ++r)
        {
            bool shown = false;
            for (int b = 0; b < qiv::numBands && ! shown; ++b)
                shown = bands.enabled (b) && bands.raw (b, bandSpectral) > 0.5f && bands.route (b) == r && isBandInRouteView (b);
            if (! shown)
                continue;
            strokeOf (map.curve ([&] (int i) { return liveResponseDbAt (map.lnFreqOf (i), r); }), 2.2f, spectralColour);
        }

        // Dynamic zones: how far each dynamic band's full range moves its route's curve.
        for (int b = 0; b < qiv::numBands; ++b)
        {
            const auto& v = bandVisuals[b];
            const float w = v.visibility, k = v.dynIndicator;
            // Skipped when the band is nearly invisible, has its indicator below 0.01, is
            // bypassed, or is of a type the detector does not move.
            if (w < 0.01f || k < 0.01f || bands.raw (b, bandBypass) > 0.5f || ! qiv::typeFollowsDetector (bands.type (b)))
                continue;

            const int r = bands.route (b);
            const auto& d = displayFilters[b];
            // One sample per third column; lastColumn's cap keeps the count within maxColumns.
            float s[maxColumns], o[maxColumns];
            const int last = map.lastColumn();
            for (int i = 0, n = 0; i <= last; i += columnStep, ++n)
            {
                const float lnF = map.lnFreqOf (i);
                s[n] = responseDbAt (lnF, r);
                const auto point = qiv::magnitudePoint (std::exp (lnF), fs);
                const double moved = sectionPair (d.range, d.rangePartner, point);
                const double rest = sectionPair (d.base, d.basePartner, point);
                // The change the full range makes to this band alone. Base +3 dB and range +9 dB
                // give 6 dB, and with dynIndicator 0.5 the offset curve lies 3 dB from the static
                // one.
                const auto delta = (float) (20.0 * std::log10 (juce::jmax (moved / rest, 1e-12)));
                o[n] = s[n] + delta * k;
            }

            juce::Path zone;
            int n = 0;
            for (int i = 0; i <= last; i += columnStep, ++n)
            {
                const float x = P.getX() + (float) i;
                if (i == 0)
                    zone.startNewSubPath (x, map.yOf (s[n]));
                else
                    zone.lineTo (x, map.yOf (s[n]));
            }
            // The path returns along the offset curve, starting at sample n − 1 as the loop above
            // left it, so the zone is one polygon between the two curves.
            for (int i = (n - 1) * columnStep, j = n - 1; j >= 0; i -= columnStep, --j)
                zone.lineTo (P.getX() + (float) i, map.yOf (o[j]));
            zone.closeSubPath();

            const bool selected = bandPanelOpen && b == selectedBand;
            // Opacity grows with visibility and indicator, scaled by 0.19 rather than 0.09 for the
            // selected band.
            fill (std::move (zone), zoneColour.withAlpha (w * k * (selected ? 0.19f : 0.09f)));

            juce::Path offset;
            for (int i = 0, j = 0; j < n; i += columnStep, ++j)
            {
                const float x = P.getX() + (float) i;
                if (j == 0)
                    offset.startNewSubPath (x, map.yOf (o[j]));
                else
                    offset.lineTo (x, map.yOf (o[j]));
            }
            juce::Path dashed;
            const float dashes[2] = { 4.0f, 4.0f };
            // Dashes of 4 units on and 4 off, one unit thick, turned into a path to fill.
            juce::PathStrokeType (1.0f).createDashedStroke (dashed, offset, dashes, 2);
            fill (std::move (dashed), zoneColour.withAlpha (0.35f * w * k));

            // The selected band's route also gets its live curve in the zone colour.
            if (selected)
                strokeOf (map.curve ([&] (int i) { return liveResponseDbAt (map.lnFreqOf (i), r); }), 2.2f, zoneColour);
        }
    }
}

void Editor::paintDisplay (juce::Graphics& g)
{
    const float mix = lookAndFeel.themeMix;
    const auto pal = qiv::ui::PremiumLook::palette (mix);
    const PlotMap map { plotArea };
    const auto& P = plotArea;
    const bool firLive = processor.linearActive.load (std::memory_order_relaxed);
    const juce::Colour handleColour = juce::Colour (0xFF24A96F).interpolatedWith (juce::Colour (0xFF69E5AC), mix);
    const juce::Colour spectralColour (0xFFAE7BFF);

    const BandValues bands { processor };

    bool anyEnabled = false;
    // Stops at the first enabled band; with none, the hints replace the legend and the readout
    // below.
    for (int b = 0; b < qiv::numBands && ! anyEnabled; ++b)
        anyEnabled = bands.enabled (b);

    {
        juce::Graphics::ScopedSaveState clip (g);
        const juce::Rectangle<int> plotClip (juce::roundToInt (P.getX()), juce::roundToInt (P.getY()),
                                             juce::roundToInt (P.getWidth()), juce::roundToInt (P.getHeight()));
        g.reduceClipRegion (plotClip);

        // The cached curves are drawn inside plotClip before the nodes, so the nodes lie over
        // them.
        paintCache.drawCurves (g, *this, plotClip);

        // Nodes, at the eased display positions.
        for (int b = 0; b < qiv::numBands; ++b)
        {
            const auto& v = bandVisuals[b];
            const float w = v.visibility;
            if (w < 0.01f)
                continue;
            const auto c = routeColour (bands.route (b), mix);
            const float x = frequencyToX (std::exp (v.lnFreq)); // where the mouse finds it too
            const float y = map.yOf (v.gain);
            // A bypassed band's node keeps 40% of its opacity.
            const float a = bands.raw (b, bandBypass) > 0.5f ? w * 0.4f : w;
            const bool selected = bandPanelOpen && b == selectedBand;
            // Diameters at full visibility: the body is 13 units, or 16 when selected; the halo is
            // 36, growing to 44 at full hover.
            const float radius = selected ? w * 8.0f : w * 6.5f;
            const float h = v.hover;

            // The selected node drops a line to the plot's bottom.
            if (selected)
            {
                g.setColour (c.withAlpha (0.35f * a));
                g.drawLine (x, y, x, P.getBottom(), 0.8f);
            }
            g.setColour (c.withAlpha ((0.1f + 0.1f * h) * a));
            fillCircle (g, x, y, 36.0f + 8.0f * h);
            g.setColour (c.withAlpha (a));
            fillCircle (g, x, y, radius * 2.0f);
            g.setColour (pal.raised.withAlpha (a));
            outlineCircle (g, x, y, radius * 2.0f, 1.4f);
            drawTextInBox (g, juce::String (b + 1), { x - 12.0f, y - 9.0f, 24.0f, 18.0f }, 9.0f,
                           juce::Colours::white.withAlpha (a), juce::Justification::centred, true);
            if (selected)
            {
                g.setColour (c.withAlpha (0.45f * a));
                outlineCircle (g, x, y, 24.0f, 1.0f);
            }
        }
    }

    const int sb = selectedBand;
    // The range handle and the readout bubble both need the panel open on an enabled band that the
    // route view shows.
    const bool selectedShown = bandPanelOpen && bands.enabled (sb) && isBandInRouteView (sb);

    // The selected dynamic band's range handle, outside the clip so its label may overhang.
    if (selectedShown && ! firLive && bands.raw (sb, bandDynamic) > 0.5f && qiv::typeFollowsDetector (bands.type (sb)))
    {
        const auto handle = rangeHandlePosition();
        const float hx = handle.x, hy = handle.y;
        g.setColour (handleColour.withAlpha (0.5f));
        // The stem joins the band's eased gain to the handle.
        g.drawLine (hx, map.yOf (bandVisuals[sb].gain), hx, hy, 1.0f);
        g.setColour (handleColour.withAlpha (0.13f));
        fillCircle (g, hx, hy, 28.0f);

        juce::Path diamond;
        diamond.startNewSubPath (hx, hy - 6.0f);
        diamond.lineTo (hx + 6.0f, hy);
        diamond.lineTo (hx, hy + 6.0f);
        diamond.lineTo (hx - 6.0f, hy);
        diamond.closeSubPath();
        g.setColour (handleColour);
        g.fillPath (diamond);
        g.setColour (pal.raised);
        g.strokePath (diamond, stroke (1.2f));

        // The 148-unit label sits 17 units right of the handle. It stays at least 4 units inside
        // the plot's left edge and never starts further right than 150 units before the right
        // edge: a handle 20 units from the right edge puts the label at the right edge minus 150.
        const float lx = hx + 17.0f < P.getX() + 4.0f ? P.getX() + 4.0f : juce::jmin (hx + 17.0f, P.getRight() - 150.0f);
        const float ly = hy - 11.0f;
        g.setColour (pal.surface.withAlpha (0.93f));
        g.fillRoundedRectangle (lx, ly, 148.0f, 22.0f, 4.0f);
        drawTextInBox (g, "RANGE " + juce::String (bands.raw (sb, bandRange), 1) + " dB", { lx + 5.0f, ly, 138.0f, 22.0f },
                       9.0f, handleColour, juce::Justification::left, true);
    }

    {
        // Gain labels; the "+24" one lies behind the header bar, which is drawn first now.
        juce::Graphics::ScopedSaveState belowHeader (g);
        g.reduceClipRegion (0, 40, (int) designWidth, (int) std::ceil (contentHeight) - 40);
        // Labels run from −18 to +24 dB, each 17 units above its line and right-aligned 5 units
        // inside the plot; −24 dB gets none.
        for (int d = -18; d <= 24; d += 6)
            drawTextInBox (g, gainAxisLabel (d), { P.getRight() - 39.0f, map.yOf ((float) d) - 17.0f, 34.0f, 14.0f },
                           9.0f, pal.textDim, juce::Justification::right, false);
    }

    // Status line.
    g.setColour (pal.surface.withAlpha (0.94f));
    g.fillRoundedRectangle (280.0f, 48.0f, 276.0f, 20.0f, 5.0f);
    g.setColour (pal.outline);
    g.drawRoundedRectangle (280.0f, 48.0f, 276.0f, 20.0f, 5.0f, 1.0f);
    // Audition counts as active for any band index of 0 or more.
    const auto status = displayStatusText (processor.rawGlobal (globalBypass) > 0.5f,
                                           processor.engine.auditionBand.load (std::memory_order_relaxed) >= 0,
                                           processor.naturalActive.load (std::memory_order_relaxed), firLive);
    drawTextInBox (g, status, { 289.0f, 48.0f, 258.0f, 20.0f }, 9.0f, pal.textDim, juce::Justification::left, true);

    // With no enabled band only the hints are drawn; the legend and the band readout are skipped.
    if (! anyEnabled)
    {
        const float c = P.getCentreY();
        drawTextInBox (g, "Your sound. Your space.", { P.getX(), c - 59.0f, P.getWidth(), 36.0f }, 27.0f, pal.text,
                       juce::Justification::centred, true);
        drawTextInBox (g, "Double-click to create a band. Click a node to edit; click empty space to close.",
                       { P.getX(), c - 20.0f, P.getWidth(), 25.0f }, 13.0f, pal.textDim, juce::Justification::centred,
                       false);
        drawTextInBox (g, "Play audio to see the Pre / Post spectrum.", { P.getX(), c + 16.0f, P.getWidth(), 22.0f },
                       11.0f, pal.textDim, juce::Justification::centred, false);
        return;
    }

    // The legend names the trace colours, or reports a frozen spectrum while the freeze button is
    // on.
    drawTextInBox (g,
                   analyserControls.freezeButton.getToggleState() ? "SPECTRUM FROZEN / AUDIO STILL RUNNING"
                                                                  : "PRE: BLUE   POST: CYAN   SC: SELECTED DETECTOR",
                   { P.getX() + 12.0f, P.getBottom() - 24.0f, 400.0f, 16.0f }, 9.0f, pal.textDim.withAlpha (0.8f),
                   juce::Justification::left, true);

    if (! selectedShown)
        return;

    // Readout bubble of the selected band.
    const auto B = bandBubbleBounds();
    lookAndFeel.drawPanel (g, B, 8.0f);
    // Never negative, so a bubble narrower than its 20 units of margin gives empty text boxes.
    const float W = juce::jmax (B.getWidth() - 20.0f, 0.0f);
    const int route = bands.route (sb);
    static const char* const routeNames[3] = { "Stereo", "Mid", "Side" };
    // A route outside 0..2 leaves the name empty rather than reading past the table.
    const juce::String routeName = route >= 0 && route <= 2 ? routeNames[route] : "";
    drawTextInBox (g, "BAND " + juce::String (sb + 1) + "    " + routeName, { B.getX() + 10.0f, B.getY() + 6.0f, 99.0f, 14.0f },
                   9.0f, routeColour (route, mix), juce::Justification::left, true);
    drawTextInBox (g, formatFrequency (bands.raw (sb, bandFreq)) + "    " + juce::String (bands.raw (sb, bandGain), 1) + " dB",
                   { B.getX() + 10.0f, B.getY() + 26.0f, W, 16.0f }, 11.0f, pal.text, juce::Justification::left, true);

    // In linear phase mode the bubble stops after frequency and gain.
    if (firLive)
        return;
    const juce::Rectangle<float> third { B.getX() + 10.0f, B.getY() + 50.0f, W, 16.0f };
    const juce::String live = juce::String (liveBandGain[sb], 1);
    if (bands.raw (sb, bandSpectral) > 0.5f)
        drawTextInBox (g, "SPECTRAL " + live + " dB / 9 CELLS", third, 9.0f, spectralColour, juce::Justification::left,
                       true);
    if (bands.raw (sb, bandDynamic) > 0.5f)
        drawTextInBox (g,
                       qiv::typeFollowsDetector (bands.type (sb))
                           ? "DYN " + live + " dB / RANGE " + juce::String (bands.raw (sb, bandRange), 1) + " dB"
                           : juce::String ("STATIC FILTER SHAPE"),
                       third, 9.0f, juce::Colour (0xFF24B178), juce::Justification::left, true);
}

void Editor::paintAnalyserTraces (juce::Graphics& g)
{
    const auto pal = qiv::ui::PremiumLook::palette (lookAndFeel.themeMix);
    const auto& P = plotArea;
    const int lift = processor.analyserLift.load (std::memory_order_relaxed);
    const juce::Colour colours[3] = { pal.accent, pal.accentCyan, juce::Colour (0xFFE7B965) };
    constexpr int points = AnalyserTraceShape::points;

    AnalyserTraceShape shape;
    // The shown flags and the per-point y values read below come from measure.
    shape.measure (*this);
    // The traces' fills and strokes, drawn row by row through all of them, in any part of the
    // plot as a paint of the whole plot draws them.
    auto& layers = traceLayers;
    const auto plotClip = plotArea.toNearestInt();
    // pointsReaching gives the first and last trace points whose drawing can reach the clip.
    const auto span = AnalyserTraceShape::pointsReaching (P, g.getClipBounds().toFloat());
    // Only the points that can reach the clip: a part of the trace fills and strokes the
    // clipped pixels exactly as the whole trace does (see pointsReaching), at a fraction of the
    // cost when only a part of the plot is painted.
    const int count = span.last - span.first + 1;
    float xs[points];
    for (int j = span.first; j <= span.last; ++j)
        xs[j - span.first] = AnalyserTraceShape::xOf (P, j);
    auto& fill = traceFill;
    // Traces are drawn only when the span holds at least two points; otherwise only the badge may
    // follow.
    for (int t = 0; t < 3 && span.first < span.last; ++t)
    {
        if (! shape.shown[t])
            continue;
        const float* ys = shape.y[t] + span.first;
        fill.clear();
        fill.startPolygon (xs[0], ys[0]);
        for (int j = 1; j < count; ++j)
            fill.lineTo (xs[j], ys[j]);
        // The polygon closes along the plot's bottom: at the plot's own edges when the span
        // reaches the trace's ends, and otherwise straight below the span's end points.
        fill.lineTo (span.last == points - 1 ? P.getRight() : AnalyserTraceShape::xOf (P, span.last), P.getBottom());
        fill.lineTo (span.first == 0 ? P.getX() : AnalyserTraceShape::xOf (P, span.first), P.getBottom());

        const auto c = colours[t];
        // A vertical gradient runs from 0.25 opacity (first trace) or 0.2 (the others) at the
        // plot's top to 0.025 at its bottom.
        g.setGradientFill (juce::ColourGradient (c.withAlpha (t == 0 ? 0.25f : 0.2f), P.getX(), P.getY(),
                                                 c.withAlpha (0.025f), P.getX(), P.getBottom(), false));
        layers.fill (g, fill, plotClip);
        g.setColour (c.withAlpha (0.1f));
        // A wide faint stroke, then the 1.35-unit line over it, both limited to the plot.
        layers.strokePolyline (g, xs, ys, count, stroke (3.5f), plotClip);
        g.setColour (c.withAlpha (0.72f));
        layers.strokePolyline (g, xs, ys, count, stroke (1.35f), plotClip);
    }
    // Called once, after every trace has been handed to layers.
    layers.flush();

    const juce::Rectangle<float> badge { P.getRight() - 332.0f, P.getBottom() - 23.0f, 320.0f, 14.0f };
    // The badge's text is laid out only when the clip reaches it.
    if (g.clipRegionIntersects (badge.getSmallestIntegerContainer()))
        drawTextInBox (g, analyserBadgeText (lift, processor.analyserWidth.load (std::memory_order_relaxed)), badge, 8.0f,
                       pal.textDim, juce::Justification::right, false);
}
