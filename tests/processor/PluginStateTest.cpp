/*
 * Checks how Processor saves and restores its state: a blob of a four-byte tag, a little-endian
 * length and XML text carrying every parameter and the editor and analyser settings. Tests build
 * states through the stateFixtures helpers, sometimes by editing the XML or its text by hand,
 * restore them and compare values, UI settings, audition band and undo history. A readable state
 * fills missing parameters with defaults and clamps settings; a malformed one changes nothing.
 */
#include "StateFixtures.h"

#include <gtest/gtest.h>

using namespace stateFixtures;

TEST (PluginState, RoundTripReproducesEveryValueAndSetting)
{
    Processor source;
    setValue (source, "b3_gain", -7.25f);
    setValue (source, "b3_enabled", 1.0f);
    setValue (source, "b17_type", 4.0f);
    setValue (source, "sc_mix", 42.5f);
    setValue (source, "linear_quality", 2.0f);
    setValue (source, "b31_slope", 5.0f);
    source.uiDarkTheme = true;
    source.editorZoom = 125;
    source.analyserRange = 60;
    source.analyserResolution = 8192;
    source.analyserSpeed = 2;
    source.analyserTilt = 30;
    source.analyserWidth = 0;
    source.analyserLift = 6;

    const auto blob = saveState (source);
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::memcmp (blob.getData(), "VC2!", 4), 0);
    // The length field counts the blob minus 9 bytes, so a 109-byte blob stores 100.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + 4), (juce::uint32) blob.getSize() - 9);

    Processor target;
    restore (target, blob);
    EXPECT_EQ (everything (target), everything (source));
}

TEST (PluginState, OlderBlobGetsTheMissingParametersFilledIn)
{
    Processor source;
    setValue (source, "b0_gain", 5.0f);
    setValue (source, "b2_freq", 250.0f);
    auto xml = source.apvts.copyState().createXml();

    // Nine global ids plus 32 band slopes are removed, 41 children, leaving 418 of 459.
    const juce::StringArray added { "character", "linear_quality", "linear_request", "oversampling_request",
                                    "sc_mode", "sc_source", "sc_filter", "sc_frequency", "sc_mix" };
    for (auto* child = xml->getFirstChildElement(); child != nullptr;)
    {
        // next is read first because removeChildElement with true deletes the child it is given.
        auto* next = child->getNextElement();
        const auto id = child->getStringAttribute ("id");
        if (added.contains (id) || id.endsWith ("_slope"))
            xml->removeChildElement (child, true);
        child = next;
    }
    ASSERT_EQ (xml->getNumChildElements(), 459 - 41);

    // Non-default values beforehand prove that a missing parameter falls back to its default
    // rather than keeping what the target held.
    Processor target;
    setValue (target, "character", 2.0f);
    setValue (target, "sc_mix", 10.0f);
    setValue (target, "b7_slope", 4.0f);
    setValue (target, "linear_quality", 0.0f);
    restore (target, blobFromXml (*xml));

    EXPECT_FLOAT_EQ (value (target, "b0_gain"), 5.0f);
    // Frequency passes through a skewed normalised value, hence the tolerance.
    EXPECT_NEAR (value (target, "b2_freq"), 250.0f, 0.01f);
    EXPECT_EQ (value (target, "character"), 0.0f);
    EXPECT_EQ (value (target, "linear_quality"), 1.0f);
    EXPECT_EQ (value (target, "sc_frequency"), 20.0f);
    EXPECT_EQ (value (target, "sc_mix"), 100.0f);
    for (int b = 0; b < 32; ++b)
        EXPECT_EQ (value (target, bandParameterId (b, "slope")), 1.0f);
}

TEST (PluginState, ExistingChildIsNeverOverwrittenByTheFillIn)
{
    Processor source;
    setValue (source, "character", 2.0f);
    Processor target;
    // A full state holds character, so the fill-in for missing ids must leave its stored 2 in
    // place.
    restore (target, saveState (source));
    EXPECT_EQ (value (target, "character"), 2.0f);
}

TEST (PluginState, UiSettingsAreClampedOrDefaulted)
{
    struct Case { const char* attributes; int zoom, width, lift, range, resolution; bool dark; int speed, tilt; };
    // Columns: zoom, width, lift, range, resolution, dark, speed, tilt. Here zoom clamps to 75 …
    // 150, width to 0 … 2 and lift to 0 … 18, range and resolution pass through as stored, and a
    // zoom that is no number lands on 75.
    const Case cases[] = {
        { "", 100, 1, 12, 90, 2048, false, 1, 45 },
        { "editorZoom=\"200\" analyserWidth=\"5\" analyserLift=\"24\"", 150, 2, 18, 90, 2048, false, 1, 45 },
        { "editorZoom=\"50\" analyserWidth=\"-1\" analyserLift=\"-3\"", 75, 0, 0, 90, 2048, false, 1, 45 },
        { "analyserRange=\"1000\" analyserResolution=\"333\" uiDarkTheme=\"1\" analyserSpeed=\"2\" analyserTilt=\"0\"",
          100, 1, 12, 1000, 333, true, 2, 0 },
        { "editorZoom=\"abc\"", 75, 1, 12, 90, 2048, false, 1, 45 },
    };
    for (const auto& c : cases)
    {
        Processor p;
        // A non-default start shows that a missing attribute restores 100 rather than keeping 120.
        p.editorZoom = 120;
        restore (p, blobFromText (juce::String ("<QIV_EQ ") + c.attributes + "/>"));
        EXPECT_EQ (p.editorZoom.load(), c.zoom) << c.attributes;
        EXPECT_EQ (p.analyserWidth.load(), c.width) << c.attributes;
        EXPECT_EQ (p.analyserLift.load(), c.lift) << c.attributes;
        EXPECT_EQ (p.analyserRange.load(), c.range) << c.attributes;
        EXPECT_EQ (p.analyserResolution.load(), c.resolution) << c.attributes;
        EXPECT_EQ (p.uiDarkTheme.load(), c.dark) << c.attributes;
        EXPECT_EQ (p.analyserSpeed.load(), c.speed) << c.attributes;
        EXPECT_EQ (p.analyserTilt.load(), c.tilt) << c.attributes;
    }
}

TEST (PluginState, AcceptedRestoreEndsAuditionAndClearsUndoHistory)
{
    Processor source;
    const auto blob = saveState (source);

    Processor p;
    p.undoManager.beginNewTransaction();
    setValue (p, "b0_gain", 3.0f);
    p.apvts.copyState(); // the tree takes the pending value up into the undo history
    ASSERT_TRUE (p.undoManager.canUndo());
    p.engine.auditionBand = 4;

    // The source saved defaults, so b0_gain returns to 0; audition ends with -1 and both undo and
    // redo are dropped.
    restore (p, blob);
    EXPECT_EQ (p.engine.auditionBand.load(), -1);
    EXPECT_FALSE (p.undoManager.canUndo());
    EXPECT_FALSE (p.undoManager.canRedo());
    EXPECT_EQ (value (p, "b0_gain"), 0.0f);
}

TEST (PluginState, RefusedBlobChangesNothing)
{
    Processor p;
    p.undoManager.beginNewTransaction();
    setValue (p, "b1_gain", -4.0f);
    p.apvts.copyState();
    p.engine.auditionBand = 2;
    p.editorZoom = 130;
    const auto before = everything (p);

    // Each text must be refused: wrong or differently cased root, a PARAM without value, a
    // repeated attribute, a double dash in a comment, a self-referencing entity, text that is no
    // XML, and a processing instruction, text or CDATA inside the root.
    const juce::String texts[] = {
        "<QIV_EQ_PRESET editorZoom=\"75\"/>",
        "<qiv_eq editorZoom=\"75\"/>",
        "<QIV_EQ editorZoom=\"75\"><PARAM id=\"b1_gain\"/></QIV_EQ>",
        "<QIV_EQ editorZoom=\"75\" editorZoom=\"80\"/>",
        "<QIV_EQ editorZoom=\"75\"><PARAM id=\"b1_gain\" value=\"1\" value=\"2\"/></QIV_EQ>",
        "<QIV_EQ editorZoom=\"75\"><!-- two -- dashes --></QIV_EQ>",
        "<!DOCTYPE QIV_EQ [<!ENTITY a \"&a;\">]><QIV_EQ editorZoom=\"&a;\"/>",
        "<8><?" "?>;",  // split so that no trigraph is read
        "<QIV_EQ editorZoom=\"75\"><?pi?>x</QIV_EQ>",
        "<QIV_EQ editorZoom=\"75\"><![CDATA[c]]></QIV_EQ>",
    };
    for (const auto& text : texts)
    {
        restore (p, blobFromText (text));
        // Compared after every attempt, so a refusal may not apply even part of a text.
        EXPECT_EQ (everything (p), before) << text;
    }

    // Eight bytes fall short of the nine-byte minimum; then an empty null blob, a wrong tag and a
    // zero length field follow.
    const unsigned char shortBlob[] = { 'V', 'C', '2', '!', 1, 0, 0, 0 };
    p.setStateInformation (shortBlob, sizeof (shortBlob));
    p.setStateInformation (nullptr, 0);
    auto wrongMagic = saveState (p);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    restore (p, wrongMagic);
    auto zeroLength = saveState (p);
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    restore (p, zeroLength);

    EXPECT_EQ (everything (p), before);
    // Refusal keeps the undo history that an accepted restore would clear.
    EXPECT_TRUE (p.undoManager.canUndo());
}

// One damaged value must not cost the whole state: it reads as 0, which the parameter's range
// then clamps, and every other value and setting restores.
TEST (PluginState, ValueThatIsNoFiniteNumberReadsAsZeroAndTheRestRestores)
{
    struct Case
    {
        const char* id;
        const char* stored;
        float restored;
    };
    const Case cases[] = {
        { "b1_gain", "nan", 0.0f },          // 0 lies inside -24 … 24
        { "b1_gain", "-inf", 0.0f },
        { "b1_gain", "1e999", 0.0f },
        { "b1_gain", "1e300", 0.0f },        // finite, but beyond any float
        { "b1_gain", "-3.5e38", 0.0f },
        { "b1_gain", "12abc", 0.0f },
        { "b1_gain", "", 0.0f },
        { "b1_freq", "NaN", 20.0f },         // clamped up to the lowest frequency
        { "b1_q", "inf", 0.1f },             // and to the lowest Q
        { "b1_threshold", "garbage", 0.0f }, // the top of -80 … 0
        { "b1_gain", " 7.5 ", 7.5f },        // white space around a number is no damage
        { "b1_gain", "&#55;", 7.0f },        // nor is a character reference
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = \"" + c.stored + "\"");
        Processor source;
        setValue (source, "b0_gain", -5.5f);
        setValue (source, "b9_freq", 4321.0f);
        setValue (source, "b1_gain", 3.0f);
        setValue (source, "b1_freq", 300.0f);
        setValue (source, "b1_q", 4.0f);
        setValue (source, "b1_threshold", -30.0f);
        source.editorZoom = 125;
        // The value is replaced in the text, not through setAttribute, so strings such as &#55;
        // reach the parser unescaped.
        auto xml = source.apvts.copyState().createXml();
        xml->setAttribute ("editorZoom", 125);
        auto* damaged = xml->getChildByAttribute ("id", c.id);
        ASSERT_NE (damaged, nullptr);
        auto text = xml->toString();
        const auto valueText = "value=\"" + damaged->getStringAttribute ("value") + "\"";
        // Searching from the damaged PARAM's id keeps an earlier element with the same value text
        // from being replaced.
        const auto start = text.indexOf ("id=\"" + juce::String (c.id) + "\"");
        const auto at = text.indexOf (start, valueText);
        ASSERT_GT (at, 0);
        text = text.replaceSection (at, valueText.length(), "value=\"" + juce::String (c.stored) + "\"");

        Processor target;
        restore (target, blobFromText (text));
        EXPECT_FLOAT_EQ (value (target, c.id), c.restored);
        // The normalised value must be finite too, so no NaN reaches the host.
        EXPECT_TRUE (std::isfinite (target.apvts.getParameter (c.id)->getValue()));
        EXPECT_FLOAT_EQ (value (target, "b0_gain"), -5.5f);
        EXPECT_NEAR (value (target, "b9_freq"), 4321.0f, 0.01f);
        EXPECT_EQ (target.editorZoom.load(), 125);
    }
}

// A person annotating a shared state may write comments wherever XML allows them.
TEST (PluginState, CommentsAnywhereXmlAllowsThemRestore)
{
    Processor p;
    // Comments before, inside and after the root and inside a PARAM restore, as does the XML
    // declaration, unlike the double-dash comment and processing instruction refused above.
    restore (p, blobFromText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a note for the mix -->\n"
                              "<QIV_EQ editorZoom=\"130\"><!-- low end --><PARAM id=\"b0_gain\" value=\"-4\"/>"
                              "<PARAM id=\"b2_gain\" value=\"2.5\"><!-- presence --></PARAM></QIV_EQ>\n<!-- end -->"));
    EXPECT_EQ (value (p, "b0_gain"), -4.0f);
    EXPECT_EQ (value (p, "b2_gain"), 2.5f);
    EXPECT_EQ (p.editorZoom.load(), 130);
}
