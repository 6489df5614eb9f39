/*
 * Tests saving, loading, naming and listing preset files against a live `Processor`. Each test
 * starts from scattered values with an empty undo history in a fresh temporary folder. `SetUp` is
 * also called again mid-test to reset that state between cases. Loading is all or nothing: a
 * refused file leaves every value and the undo history unchanged and returns one of a few exact
 * messages. An accepted file first resets all parameters and then applies the file's values, all
 * as one undoable "Load preset" step. The helpers write raw text, so malformed XML can be fed to
 * the loader.
 */
#include "GestureLog.h"
#include "PresetTestSupport.h"
#include "presets/PresetFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace presettest;

namespace
{
// Children are inserted verbatim, so callers can add broken or foreign elements. With the
// defaults, `presetText (param ("b0_gain", "3"))` gives the declaration, a CRLF, then
// `<QIV_EQ_PRESET format="1"><PARAM id="b0_gain" value="3"/></QIV_EQ_PRESET>` and a final CRLF.
std::string presetText (const std::string& children, const std::string& rootAttributes = R"(format="1")",
                        const std::string& root = "QIV_EQ_PRESET")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + root + " " + rootAttributes + ">" + children + "</"
           + root + ">\r\n";
}

// The id and value are not escaped, so the exact text under test reaches the file.
std::string param (const std::string& id, const std::string& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

juce::File writeText (const juce::File& file, const std::string& text)
{
    // A `juce::FileOutputStream` on an existing file writes at its end, so the old file is deleted
    // first to make the result hold only `text`.
    file.deleteFile();
    juce::FileOutputStream (file).write (text.data(), text.size()); // an empty text leaves an empty file
    return file;
}

class PresetFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Non-default values make it visible when a load resets or changes something. The empty
        // history makes any undo step a load adds easy to detect.
        scatterWithEmptyHistory (processor);
    }

    /** Loads text that must be refused with the given message, leaving everything untouched. */
    void expectRefused (const std::string& text, const juce::String& message)
    {
        const auto before = allPlainValues (processor);
        // Every refusal test writes to the same file name; `writeText` replaces it each time.
        const auto result = loadPresetFile (processor, writeText (folder.file ("x.qiv-eq-preset"), text));
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), message);
        processor.apvts.copyState();
        EXPECT_TRUE (sameValues (allPlainValues (processor), before));
        // A refused load must not add even an empty undo step.
        EXPECT_FALSE (processor.undoManager.canUndo());
    }

    void expectAccepted (const std::string& text)
    {
        const auto result = loadPresetFile (processor, writeText (folder.file ("x.qiv-eq-preset"), text));
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    }

    Processor processor;
    TemporaryFolder folder;
};

// Refusals are matched by exact message, so these strings must equal what the loader returns, word
// for word.
const char* const notAPreset = "This is not an QIV EQ preset";
const char* const badParameter = "Invalid or unknown preset parameter";
} // namespace

TEST_F (PresetFiles, SavedPresetRestoresEveryParameterInAnotherInstance)
{
    const auto saved = allPlainValues (processor);
    const auto file = folder.file ("Round trip.qiv-eq-preset");
    ASSERT_TRUE (writePresetFile (processor, file, "Round trip").wasOk());

    // A second `Processor` shows that the file alone carries the state, not anything shared with
    // the first instance.
    Processor other;
    const auto result = loadPresetFile (other, file);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE (sameValues (allPlainValues (other), saved));
    EXPECT_EQ (other.undoManager.getUndoDescription(), "Load preset");
}

TEST_F (PresetFiles, FileIsTheFrameworksDefaultXmlWithEveryParameter)
{
    const auto file = folder.file ("Shape.qiv-eq-preset");
    // The 200-character name is expected back cut to 128 characters.
    ASSERT_TRUE (writePresetFile (processor, file, juce::String::repeatedString ("n", 200)).wasOk());

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // A blank line separates the declaration from the root, and `format` must come before `name`
    // in the root's attributes.
    EXPECT_TRUE (text.contains ("\r\n\r\n<QIV_EQ_PRESET format=\"1\" name=\"")); // format before name

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), juce::String::repeatedString ("n", 128));
    // The file must hold 459 children, and each child's id must match the state tree's child at
    // the same index, so parameters are written in the state's order.
    EXPECT_EQ (xml->getNumChildElements(), 459);
    int k = 0;
    const auto state = processor.apvts.copyState();
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getStringAttribute ("id"), state.getChild (k++).getProperty ("id").toString());
    }
    // Nothing but the preset itself is left in the folder.
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (PresetFiles, FileMentioningOneParameterLeavesTheRestAtDefaults)
{
    expectAccepted (presetText (param ("b5_freq", "500")));
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Every parameter other than `b5_freq` must be back at its default, which shows the load
        // resets everything first.
        if (ranged->paramID == "b5_freq")
            EXPECT_NEAR (plainValue (processor, "b5_freq"), 500.0f, 1e-3f);
        else
            EXPECT_NEAR (ranged->getValue(), ranged->getDefaultValue(), 1e-6f) << ranged->paramID;
    }
    // The file did not mention `b5_enabled`, so it reads 0 after the load.
    EXPECT_EQ (plainValue (processor, "b5_enabled"), 0.0f);
}

TEST_F (PresetFiles, OneUndoRestoresEveryValueFromBeforeTheLoad)
{
    const auto before = allPlainValues (processor);
    expectAccepted (presetText (param ("b5_freq", "500") + param ("sc_mix", "20")));
    const auto loaded = allPlainValues (processor);
    processor.undoManager.undo();
    EXPECT_TRUE (sameValues (allPlainValues (processor), before));
    // After one undo nothing is left to undo, so the reset and the file's values form a single
    // transaction.
    EXPECT_FALSE (processor.undoManager.canUndo());
    processor.undoManager.redo();
    EXPECT_TRUE (sameValues (allPlainValues (processor), loaded));
}

TEST_F (PresetFiles, ParameterValuesAreCheckedAgainstTheirRanges)
{
    struct Case { const char* id; const char* value; bool accepted; };
    // Accepted text allows surrounding white space, a leading plus sign and an exponent. Refused
    // text includes units, empty or blank text, nan and infinities, a comma decimal, two numbers,
    // a value that overflows, and values outside the range.
    const Case cases[] = {
        { "b0_q", " 0.5 ", true }, { "b0_q", "\t0.5\r\n", true }, { "b0_q", "+0.5", true }, { "b0_q", "5e-1", true },
        { "b0_q", "0.5dB", false }, { "b0_q", "", false }, { "b0_q", "  ", false }, { "b0_q", "nan", false },
        { "b0_q", "inf", false }, { "b0_q", "-inf", false }, { "b0_q", "0.05", false }, { "b0_q", "0,5", false },
        { "b0_q", "0.5 0.6", false }, { "b0_q", "1e999", false },
        { "b0_gain", "24", true }, { "b0_gain", "-24", true }, { "b0_gain", "24.0001", false },
        { "b0_gain", "-24.0001", false }, { "b0_type", "7", true }, { "b0_type", "8", false },
        { "b0_enabled", "1", true }, { "b0_enabled", "2", false }, { "sc_mix", "100", true },
        { "sc_mix", "100.01", false },
        // The limits hold for the float that is applied: text that rounds to a limit is inside.
        { "b0_attack", "0.1", true }, { "b0_q", "0.1000000014901161", true }, { "b0_q", "0.0999999", false },
        { "b0_q", "1e39", false }, { "b0_q", "-1e300", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " = '" + c.value + "'");
        // Each case needs fresh values and an empty history, because an accepted load from the
        // previous case would leave an undo step behind.
        SetUp();
        const auto text = presetText (param (c.id, c.value));
        if (c.accepted)
            expectAccepted (text);
        else
            expectRefused (text, badParameter);
    }
    SetUp();
    expectAccepted (presetText (param ("b0_q", " 0.5 ")));
    // The padded text is applied as its trimmed value, 0.5.
    EXPECT_NEAR (plainValue (processor, "b0_q"), 0.5f, 1e-6f);
}

TEST_F (PresetFiles, AnyFaultyChildRefusesTheWholeFile)
{
    const auto valid = param ("b0_gain", "3") + param ("b1_gain", "-3");
    // One bad child anywhere refuses the whole file, whether it comes before or after valid ones,
    // so no value is applied piecemeal.
    const std::string faulty[] = {
        valid + param ("b0_gain", "4"),                        // the same ID twice
        valid + param ("B0_GAIN", "4"),                        // IDs are case-sensitive
        valid + param ("no_such_id", "1"),
        valid + "<PARAM value=\"1\"/>",                        // no id
        valid + "<PARAM id=\"b2_gain\"/>",                     // no value
        valid + "<OTHER id=\"b2_gain\" value=\"1\"/>",         // a child of another type, after valid ones
        "<param id=\"b2_gain\" value=\"1\"/>" + valid,
    };
    for (const auto& children : faulty)
    {
        SCOPED_TRACE (children);
        expectRefused (presetText (children), badParameter);
    }
}

TEST_F (PresetFiles, RootAndFormatDecideWhetherTheFileIsAPreset)
{
    // A `format` attribute that is missing, unequal to 1 or not a number gives the format message.
    // A root name of any other spelling or case is not a preset at all.
    expectRefused (presetText (param ("b0_gain", "3"), R"(format="2")"), "Unsupported preset format");
    expectRefused (presetText (param ("b0_gain", "3"), R"(name="no format")"), "Unsupported preset format");
    expectRefused (presetText (param ("b0_gain", "3"), R"(format="one")"), "Unsupported preset format");
    expectRefused (presetText (param ("b0_gain", "3"), R"(format="1")", "QIV_EQ"), notAPreset);
    expectRefused (presetText (param ("b0_gain", "3"), R"(format="1")", "qiv_eq_preset"), notAPreset);
    // An empty root, whether self-closed or not, is refused even though its `format` is valid.
    expectRefused (presetText ("", R"(format="1")"), "Preset contains no parameters");
    expectRefused ("<QIV_EQ_PRESET format=\"1\"/>", "Preset contains no parameters");

    // Per these cases, `format` is compared as a number, so "1.0" counts as 1 while "one" does
    // not.
    expectAccepted (presetText (param ("b0_gain", "3"), R"(format="1.0")"));
    expectAccepted (presetText (param ("b0_gain", "3"), R"(name="x" format="1")"));
    expectAccepted ("\xef\xbb\xbf" + presetText (param ("b0_gain", "3"))); // a byte-order mark
    // Single quotes, reordered attributes, white space and an explicit closing tag are all normal
    // XML and must load.
    expectAccepted ("<QIV_EQ_PRESET format='1'>\n\t<PARAM value='3' id='b0_gain'></PARAM>\n</QIV_EQ_PRESET>");
}

// People annotate the presets they share: comments are part of any well-formed layout.
TEST_F (PresetFiles, CommentsAnywhereXmlAllowsThemAreAccepted)
{
    // Comments before the root, between children, empty, inside a `PARAM` and after the root are
    // all accepted.
    expectAccepted ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- shared by a friend -->\r\n"
                    "<QIV_EQ_PRESET format=\"1\" name=\"Vocal\">\r\n  <!-- tame the low end -->\r\n  "
                    + param ("b0_gain", "-4") + "<!---->"
                    + "<PARAM id=\"b1_gain\" value=\"2.5\"><!-- air --></PARAM>\r\n</QIV_EQ_PRESET>\r\n<!-- end -->");
    EXPECT_EQ (plainValue (processor, "b0_gain"), -4.0f);
    EXPECT_EQ (plainValue (processor, "b1_gain"), 2.5f);

    SetUp();
    // Comments are not parameters, so a root holding only a comment gets the empty-preset message.
    expectRefused (presetText ("<!-- nothing but a note -->"), "Preset contains no parameters");
}

TEST_F (PresetFiles, GarbageAndHostileDocumentsAreRefusedBeforeParsing)
{
    // 100000 opening tags build nesting deep enough to exhaust a recursive parser.
    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += "<a>";

    // Every entry gets the same message as plain garbage. The list covers empty and binary input,
    // an embedded NUL, internal and external DOCTYPEs, a comment holding "--" or never closed,
    // repeated attributes, a nested `PARAM`, stray text, an unclosed root, a second root, deep
    // nesting and non-UTF-8 bytes in the name.
    const std::string hostile[] = {
        "",
        "\x89PNG\r\n\x1a\n\0\0\0\rIHDR",
        "not xml at all",
        std::string ("<QIV_EQ_PRESET format=\"1\">") + param ("b0_gain", "3") + std::string (1, '\0') + "</QIV_EQ_PRESET>",
        "<?xml version=\"1.0\"?><!DOCTYPE QIV_EQ_PRESET [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;"
        "&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;\">]><QIV_EQ_PRESET format=\"1\"><PARAM id=\"b0_gain\" "
        "value=\"&c;\"/></QIV_EQ_PRESET>",
        "<!DOCTYPE x SYSTEM \"file:///etc/passwd\"><QIV_EQ_PRESET format=\"1\">" + param ("b0_gain", "3")
            + "</QIV_EQ_PRESET>",
        "<QIV_EQ_PRESET format=\"1\"><!-- a -- b -->" + param ("b0_gain", "3") + "</QIV_EQ_PRESET>",
        "<QIV_EQ_PRESET format=\"1\"><!-- never closed" + param ("b0_gain", "3") + "</QIV_EQ_PRESET>",
        "<QIV_EQ_PRESET format=\"1\" format=\"2\">" + param ("b0_gain", "3") + "</QIV_EQ_PRESET>",
        "<QIV_EQ_PRESET format=\"1\"><PARAM id=\"b0_gain\" value=\"3\" value=\"4\"/></QIV_EQ_PRESET>",
        "<QIV_EQ_PRESET format=\"1\"><PARAM id=\"b0_gain\" value=\"3\"><PARAM id=\"b1_gain\" value=\"3\"/>"
        "</PARAM></QIV_EQ_PRESET>",
        "<QIV_EQ_PRESET format=\"1\">text" + param ("b0_gain", "3") + "</QIV_EQ_PRESET>",
        "<QIV_EQ_PRESET format=\"1\">" + param ("b0_gain", "3"), // never closed
        presetText (param ("b0_gain", "3")) + "<second/>",
        "<QIV_EQ_PRESET format=\"1\">" + nested,
        "<QIV_EQ_PRESET format=\"1\" name=\"\xff\xfe\">" + param ("b0_gain", "3") + "</QIV_EQ_PRESET>",
    };
    for (const auto& text : hostile)
    {
        SCOPED_TRACE (text.substr (0, 60));
        expectRefused (text, notAPreset);
    }
}

TEST_F (PresetFiles, SizeLimitIsTwoMebibytesInclusive)
{
    const auto body = presetText (param ("b0_gain", "3"));
    // White space between children is part of any layout, so it pads a valid file to any size.
    auto padded = [&body] (size_t size)
    {
        const auto cut = body.find ("</QIV_EQ_PRESET>");
        // Spaces go just before the closing root tag, so the file stays valid at any size of at
        // least `body.size()`; smaller sizes would underflow.
        return body.substr (0, cut) + std::string (size - body.size(), ' ') + body.substr (cut);
    };
    // A file of exactly the limit loads and one byte more is refused, so the limit is inclusive.
    expectAccepted (padded ((size_t) maxPresetFileBytes));
    SetUp();
    expectRefused (padded ((size_t) maxPresetFileBytes + 1), "Invalid preset file size");
    // An empty file passes the size check and then fails as not a preset.
    expectRefused ("", notAPreset); // an empty file passes the size test
}

TEST_F (PresetFiles, MissingFilesFoldersPipesAndDevicesFailTheSizeTest)
{
    const auto before = allPlainValues (processor);
    const auto pipe = folder.file ("pipe.qiv-eq-preset");
    // Reading a named pipe would block until a writer appears, so the size check must refuse it
    // before any read.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0); // reading it would wait for a writer
    // A missing file, a folder, a default `juce::File`, the pipe and a device all fail the same
    // size check.
    for (const auto& file : { folder.file ("missing.qiv-eq-preset"), folder.folder, juce::File(), pipe,
                              juce::File ("/dev/zero") })
    {
        const auto result = loadPresetFile (processor, file);
        EXPECT_EQ (result.getErrorMessage(), "Invalid preset file size") << file.getFullPathName();
    }
    EXPECT_TRUE (sameValues (allPlainValues (processor), before));
}

TEST_F (PresetFiles, FailedSavesSayWhyAndLeaveTheTargetWhole)
{
    // The target's folder cannot be created: a file stands where it should be.
    writeText (folder.file ("blocker"), "x");
    // The parent folder cannot be created because a plain file has its name.
    const auto blocked = writePresetFile (processor, folder.file ("blocker").getChildFile ("a.qiv-eq-preset"), "a");
    EXPECT_TRUE (blocked.failed());
    EXPECT_TRUE (blocked.getErrorMessage().isNotEmpty());

    // A folder of the target's name is never replaced.
    folder.file ("Taken.qiv-eq-preset").createDirectory();
    // The save must fail rather than delete a directory that has the target's name.
    const auto taken = writePresetFile (processor, folder.file ("Taken.qiv-eq-preset"), "Taken");
    EXPECT_EQ (taken.getErrorMessage(), "Cannot replace preset file");
    EXPECT_TRUE (folder.file ("Taken.qiv-eq-preset").isDirectory());

    // An existing preset is replaced whole, and no temporary file stays behind.
    const auto target = writeText (folder.file ("Old.qiv-eq-preset"), "old");
    ASSERT_TRUE (writePresetFile (processor, target, "Old").wasOk());
    EXPECT_TRUE (target.loadFileAsString().contains ("QIV_EQ_PRESET"));
    // An existing file is replaced whole, and no `.tmp` file is left in the folder.
    EXPECT_TRUE (folder.folder.findChildFiles (juce::File::findFiles, false, "*.tmp").isEmpty());
}

TEST_F (PresetFiles, UserTypedNamesStayInsideThePresetFolder)
{
    // The refused names are blank or dot-only names, path separators, characters not allowed in
    // file names, control characters, a leading dot, a trailing dot or space, and reserved device
    // names in any case, even with an extension.
    const char* const refused[] = {
        "", "   ", ".", "..", "../escape", "..\\escape", "a/b", "a\\b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b",
        "a|b", "tab\there", "new\nline", ".hidden", "trailing.", "trailing ", "CON", "con", "Nul.txt", "COM1",
        "lpt9", "aux .x",
    };
    for (auto* name : refused)
    {
        const auto result = savePresetAs (processor, folder.folder, juce::String::fromUTF8 (name));
        EXPECT_TRUE (result.failed()) << name;
    }
    EXPECT_TRUE (savePresetAs (processor, folder.folder, juce::String::repeatedString ("x", 129)).failed());
    // None of the refused names may create anything, either in the folder or next to it.
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE (folder.folder.getSiblingFile ("escape.qiv-eq-preset").exists());

    // Names that only contain a reserved word, such as CONSOLE or COM10, are allowed, and so are
    // non-ASCII letters.
    for (auto* name : { "Vocal 1.5", "CONSOLE", "COM10", "caf\xc3\xa9", "My preset" })
    {
        const auto text = juce::String::fromUTF8 (name);
        EXPECT_TRUE (savePresetAs (processor, folder.folder, text).wasOk()) << name;
        EXPECT_TRUE (folder.file (text + ".qiv-eq-preset").existsAsFile()) << name;
    }
    // 128 characters is the longest accepted name; 129 was refused above.
    EXPECT_TRUE (savePresetAs (processor, folder.folder, juce::String::repeatedString ("x", 128)).wasOk());
}

TEST_F (PresetFiles, UserPresetsAreListedInNaturalCaseInsensitiveOrder)
{
    // `.hidden` is listed. The `.txt` file, the `.tmp` file, the directory with the preset
    // extension and the file in the subfolder are not.
    for (auto* name : { "a10", "a2", "B1", "My preset10", "My preset2", "My preset", ".hidden" })
        writeText (folder.file (juce::String (name) + ".qiv-eq-preset"), "x");
    writeText (folder.file ("notes.txt"), "x");
    writeText (folder.file ("a3.qiv-eq-preset.tmp"), "x");
    folder.file ("Folder.qiv-eq-preset").createDirectory();
    folder.file ("sub").createDirectory();
    writeText (folder.file ("sub").getChildFile ("deep.qiv-eq-preset"), "x");

    juce::StringArray names;
    for (const auto& f : findUserPresets (folder.folder))
        names.add (f.getFileNameWithoutExtension());
    // Runs of digits compare by value (a2 before a10), and letters compare without case (a10
    // before B1).
    EXPECT_EQ (names.joinIntoString ("|"), ".hidden|a2|a10|B1|My preset|My preset2|My preset10");
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE (findUserPresets (folder.file ("absent")).isEmpty());
}

TEST_F (PresetFiles, PresetSavedAtTheLimitsOfEveryRangeLoadsBack)
{
    // A Q of 0.1 or an attack of 0.1 ms is saved as text a hair below the limit read as a
    // double; the file must load all the same, or a user's own preset is lost.
    for (float normalised : { 0.0f, 1.0f })
    {
        // Sets every parameter to one end of its range, so each value is saved at a limit.
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (normalised);
        const auto saved = allPlainValues (processor);
        const auto file = folder.file ("Limits.qiv-eq-preset");
        ASSERT_TRUE (writePresetFile (processor, file, "Limits").wasOk());

        Processor other;
        const auto result = loadPresetFile (other, file);
        EXPECT_TRUE (result.wasOk()) << "all at " << normalised << ": " << result.getErrorMessage();
        EXPECT_TRUE (sameValues (allPlainValues (other), saved)) << "all at " << normalised;
    }
}

TEST_F (PresetFiles, HostSeesTheResetThenOneGesturePerValueInFileOrder)
{
    const auto file = writeText (folder.file ("Two.qiv-eq-preset"),
                                 presetText (param ("sc_mix", "20") + param ("b5_freq", "500")));
    GestureLog log (processor);
    ASSERT_TRUE (loadPresetFile (processor, file).wasOk());

    juce::StringArray expected;
    for (auto* p : processor.getParameters())
    {
        // The host sees a begin/end gesture for each parameter in parameter order as the reset.
        // Then it sees one gesture per value in the file's order, so `sc_mix` comes before
        // `b5_freq`.
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID;
        expected.add ("+" + id);
        expected.add ("-" + id);
    }
    expected.addArray ({ "+sc_mix", "-sc_mix", "+b5_freq", "-b5_freq" });
    EXPECT_EQ (log.joined(), expected.joinIntoString (" "));
}
