/*
 * Checks the editor's preset box: a menu of factory items, then a "My presets" section built from
 * the preset folder, then the save and load commands. It also covers stepping through that list
 * with the previous and next buttons, loading by id, and saving and loading through the dialog
 * helpers. The fixture points the preset folder at a fresh temporary folder before any editor
 * opens. It also collects every warning in a list, so tests can compare the exact texts. menuLines
 * flattens the menu to text for exact comparison, and renderMenu draws it through the
 * look-and-feel for the snapshot images.
 */
#include "SnapshotFiles.h"
#include "EditorFixture.h"
#include "PresetTestSupport.h"
#include "editor/PresetActions.h"
#include "presets/PresetFiles.h"

using namespace presettest;

namespace
{
/** The menu as text: "[heading]", "---" for a separator, "id:text" for an item. */
juce::StringArray menuLines (juce::ComboBox& box)
{
    juce::StringArray lines;
    // The iterator visits the root menu's items in order, one line per item, so the expected
    // arrays below list every heading and separator too.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        // Headings are tested first and carry no id, so they render as "[text]" rather than
        // "id:text".
        if (item.isSectionHeader)
            lines.add ("[" + item.text + "]");
        else if (item.isSeparator)
            lines.add ("---");
        else
            lines.add (juce::String (item.itemID) + ":" + item.text);
    }
    return lines;
}

/** The preset menu as its look-and-feel draws it when open: background, headings, separators
    and items stacked at their ideal heights, the selected item ticked and under the pointer. */
juce::Image renderMenu (juce::ComboBox& box, juce::LookAndFeel& lf)
{
    const int width = 310;
    struct Row { const juce::PopupMenu::Item* item; int height; };
    std::vector<Row> rows;
    // A 4 px margin sits above the first row; the extra 4 added at image creation gives the same
    // margin below the last row.
    int total = 4;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        int w = 0, h = 0;
        const auto& item = it.getItem();
        // Passing -1 gives no standard item height, so each row takes the height the look-and-feel
        // itself prefers for that text or separator.
        lf.getIdealPopupMenuItemSize (item.text, item.isSeparator, -1, w, h);
        // The stored pointer refers to an item held by the box's root menu, so the menu must not
        // be rebuilt between this loop and the drawing loop.
        rows.push_back ({ &item, h });
        total += h;
    }
    juce::Image image (juce::Image::ARGB, width, total + 4, true);
    juce::Graphics g (image);
    lf.drawPopupMenuBackground (g, width, total + 4);
    int y = 4;
    for (const auto& row : rows)
    {
        const juce::Rectangle<int> area (0, y, width, row.height);
        if (row.item->isSectionHeader)
            lf.drawPopupMenuSectionHeader (g, area, row.item->text);
        else
            lf.drawPopupMenuItem (g, area, row.item->isSeparator, true, row.item->itemID == box.getSelectedId(),
                                  row.item->itemID == box.getSelectedId(), false, row.item->text, {}, nullptr,
                                  nullptr);
        y += row.height;
    }
    return image;
}

class PresetMenu : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // Warnings go into the list instead of being shown, so each test can check exactly which
        // warnings appeared.
        setPresetWarningHandler ([this] (const juce::String& text) { warnings.add (text); });
    }

    void TearDown() override
    {
        // The handler is cleared before the base teardown, so nothing can write into the list once
        // the fixture is gone.
        setPresetWarningHandler (nullptr);
        EditorFixture::TearDown();
    }

    /** A valid preset file in the preset folder whose only edit is b0_gain = gainDb. */
    juce::File userPreset (const juce::String& name, float gainDb)
    {
        // A separate processor serves as the file's source, so the editor's own processor is
        // untouched until a load happens.
        Processor source;
        setPlain (source, "b0_gain", gainDb);
        const auto file = presets.file (name + ".qiv-eq-preset");
        EXPECT_TRUE (writePresetFile (source, file, name).wasOk());
        return file;
    }

    // Declaration order matters: the folder exists before the variable points at it, and the
    // variable is restored before the folder is deleted. Both happen before EditorFixture::SetUp,
    // so every editor in these tests lists this folder.
    TemporaryFolder presets;
    ScopedPresetFolder presetFolder { presets.folder };
    juce::StringArray warnings;
};

// Ids 1 to 16 in order; the stepping cases below rely on 16 being the last factory id.
juce::StringArray factoryLines()
{
    return { "[Factory]", "1:Default", "2:Vocal cleanup", "3:Low cut / 30 Hz", "4:Vocal / Open air",
             "5:Vocal / Presence", "6:Dynamic / Gentle de-ess", "7:Spectral / Resonance focus",
             "8:Drums / Kick punch", "9:Drums / Air and snap", "10:Bass / Focus", "11:Guitar / Clarity",
             "12:Keys / Open piano", "13:Mix / Gentle bright tilt", "14:Mid-Side / Clean low sides",
             "15:Master / Natural polish", "16:Master / Linear gentle" };
}
} // namespace

TEST_F (PresetMenu, FactoryItemsThenCommandsWhenTheFolderHoldsNoPreset)
{
    auto& e = openEditor();
    auto expected = factoryLines();
    // With no user files, only one separator and the two commands (9001, 9002) follow the factory
    // list.
    expected.addArray ({ "---", "9001:Save preset as...", "9002:Load preset file..." });
    EXPECT_EQ (menuLines (e.presetBox).joinIntoString ("\n"), expected.joinIntoString ("\n"));
    EXPECT_EQ (e.presetBox.getSelectedId(), 1);
    EXPECT_TRUE (e.userPresets.isEmpty());
}

TEST_F (PresetMenu, UserPresetsFollowInNaturalOrderWithIdsFromAThousand)
{
    // Natural order puts a2 before a10, and B1 after both despite its capital.
    for (auto* name : { "a10", "a2", "B1" })
        userPreset (name, 1.0f);
    presets.file (".qiv-eq-preset").replaceWithText ("x"); // the framework names it ".qiv-eq-preset"
    auto& e = openEditor();

    auto expected = factoryLines();
    // User ids run from 1000 in sorted order, so an id maps to userPresets[id - 1000]; for
    // example, 1002 is a10.
    expected.addArray ({ "---", "[My presets]", "1000:.qiv-eq-preset", "1001:a2", "1002:a10", "1003:B1", "---", "9001:Save preset as...",
                         "9002:Load preset file..." });
    EXPECT_EQ (menuLines (e.presetBox).joinIntoString ("\n"), expected.joinIntoString ("\n"));
    EXPECT_EQ (e.userPresets.size(), 4);
    EXPECT_EQ (e.userPresets[2], presets.file ("a10.qiv-eq-preset"));
}

TEST_F (PresetMenu, StepsWrapThroughFactoryAndUserPresets)
{
    for (auto* name : { "u1", "u2", "u3" })
        userPreset (name, 2.0f);
    auto& e = openEditor();

    struct Case { int from, delta, to; };
    // The factory and user items form one ring (1…16, 1000…1002): 16 steps on to 1000, and 1002
    // wraps to 1. From an empty selection (0) the steps land on 2 and 1002, as if from Default.
    // From either command id they land on 1000 and 15, as if from item 16.
    const Case cases[] = {
        { 1, -1, 1002 }, { 1002, 1, 1 }, { 16, 1, 1000 }, { 1000, -1, 16 }, { 5, 1, 6 }, { 1001, 1, 1002 },
        { 0, 1, 2 }, { 0, -1, 1002 }, { 9001, 1, 1000 }, { 9002, -1, 15 },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " " + juce::String (c.delta));
        // Selecting without notification loads nothing, so only the button's handler acts.
        e.presetBox.setSelectedId (c.from, juce::dontSendNotification);
        (c.delta < 0 ? e.previousPresetButton : e.nextPresetButton).onClick();
        EXPECT_EQ (e.presetBox.getSelectedId(), c.to);
    }
    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("; ");
}

TEST_F (PresetMenu, WithoutUserPresetsStepsWrapInsideTheFactoryList)
{
    auto& e = openEditor();
    e.previousPresetButton.onClick();
    EXPECT_EQ (e.presetBox.getSelectedId(), 16);
    e.nextPresetButton.onClick();
    EXPECT_EQ (e.presetBox.getSelectedId(), 1);
}

TEST_F (PresetMenu, SteppingLoadsThePresetItSelects)
{
    userPreset ("Loud", 6.0f);
    auto& e = openEditor();
    e.bandPanelOpen = true;

    e.nextPresetButton.onClick(); // "Vocal cleanup"
    // The factory preset changes b0_type to 3.
    EXPECT_EQ (plainValue (*processor, "b0_type"), 3.0f);
    EXPECT_FALSE (e.bandPanelOpen);

    e.presetBox.setSelectedId (16, juce::dontSendNotification);
    e.nextPresetButton.onClick(); // the user file
    EXPECT_EQ (e.presetBox.getSelectedId(), 1000);
    EXPECT_EQ (plainValue (*processor, "b0_gain"), 6.0f);
    // The user file edits only b0_gain. Its load sets b0_type back from 3 to 0, so a load replaces
    // the whole state rather than layering on top of it.
    EXPECT_EQ (plainValue (*processor, "b0_type"), 0.0f);
}

TEST_F (PresetMenu, AListedFileDeletedOnDiskFailsWithAWarningAndChangesNothing)
{
    const auto file = userPreset ("Gone", 3.0f);
    auto& e = openEditor();
    setBand (2, "gain", -4.0f);
    const auto before = allPlainValues (*processor);
    // The file is deleted after the editor has listed it, so id 1000 is still in the menu.
    file.deleteFile();

    e.bandPanelOpen = true;
    // A synchronous notification makes the selection load at once, as a user's choice would.
    e.presetBox.setSelectedId (1000, juce::sendNotificationSync);
    EXPECT_EQ (warnings, juce::StringArray ("Invalid preset file size"));
    EXPECT_TRUE (sameValues (allPlainValues (*processor), before));
    // Even this failed menu load closes the band panel.
    EXPECT_FALSE (e.bandPanelOpen);
}

TEST_F (PresetMenu, IdsOutsideTheListsLoadNothing)
{
    auto& e = openEditor();
    setBand (2, "gain", -4.0f);
    const auto before = allPlainValues (*processor);
    // These ids sit just past the factory range (17), on either side of the user range (999, and
    // 1000 with no user file) and around the command ids (8999, 9003).
    for (int id : { 0, 17, 999, 1000, 8999, 9003 })
        e.loadPresetById (id);
    EXPECT_TRUE (sameValues (allPlainValues (*processor), before));
    EXPECT_TRUE (warnings.isEmpty());
}

TEST_F (PresetMenu, SaveReplacesTheExtensionFromTheLastDotAndSelectsTheNewItem)
{
    auto& e = openEditor();
    setBand (0, "gain", 4.5f);
    // Only the text after the last dot is replaced: "Vocal 1.5" becomes "Vocal 1.qiv-eq-preset",
    // and the stored name is "Vocal 1".
    const auto result = savePresetFromDialog (e, presets.file ("Vocal 1.5"));
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    const auto saved = presets.file ("Vocal 1.qiv-eq-preset");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (juce::parseXML (saved)->getStringAttribute ("name"), "Vocal 1");
    EXPECT_EQ (e.userPresets.size(), 1);
    EXPECT_EQ (e.presetBox.getSelectedId(), 1000);
    EXPECT_EQ (e.presetBox.getText(), "Vocal 1");
}

TEST_F (PresetMenu, SaveRefusesToReplaceAFileTheUserDidNotPickByItsFullName)
{
    const auto existing = userPreset ("Bright", 1.0f);
    const auto original = existing.loadFileAsString();
    auto& e = openEditor();
    setBand (0, "gain", -7.0f);

    // A bare "Bright" resolves to the existing file, but without the full name it counts as
    // unconfirmed, so it is refused and the file stays byte for byte the same.
    const auto refused = savePresetFromDialog (e, presets.file ("Bright"));
    EXPECT_TRUE (refused.failed());
    EXPECT_EQ (warnings, juce::StringArray ("This preset already exists. Select its full filename in Save as to "
                                            "confirm replacement."));
    EXPECT_EQ (existing.loadFileAsString(), original);

    // Picking the existing file by its full name confirms the replacement.
    ASSERT_TRUE (savePresetFromDialog (e, existing).wasOk());
    EXPECT_NE (existing.loadFileAsString(), original);
    EXPECT_EQ (e.presetBox.getSelectedId(), 1000);
}

TEST_F (PresetMenu, SaveOutsideTheFolderShowsTheNameWithoutListingIt)
{
    TemporaryFolder elsewhere;
    auto& e = openEditor();
    // A file saved outside the preset folder is written but not added to the list. The box then
    // selects nothing (id 0) and just shows the name.
    ASSERT_TRUE (savePresetFromDialog (e, elsewhere.file ("Outside.qiv-eq-preset")).wasOk());
    EXPECT_TRUE (elsewhere.file ("Outside.qiv-eq-preset").existsAsFile());
    EXPECT_TRUE (e.userPresets.isEmpty());
    EXPECT_EQ (e.presetBox.getSelectedId(), 0);
    EXPECT_EQ (e.presetBox.getText(), "Outside");
}

TEST_F (PresetMenu, SaveWithANameNoFileCanCarryIsRefused)
{
    auto& e = openEditor();
    // These are a name with an empty stem, a reserved device name on Windows, and a stem of a
    // single dot. Each must fail with exactly one warning.
    for (auto* name : { ".qiv-eq-preset", "CON.qiv-eq-preset", "..qiv-eq-preset" })
    {
        warnings.clear();
        EXPECT_TRUE (savePresetFromDialog (e, presets.file (name)).failed()) << name;
        EXPECT_EQ (warnings.size(), 1) << name;
    }
    EXPECT_EQ (presets.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    // An empty file stands for a cancelled dialog: the result is ok and nothing is written.
    EXPECT_TRUE (savePresetFromDialog (e, juce::File()).wasOk()); // cancelled: nothing happens
    EXPECT_EQ (presets.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (PresetMenu, LoadingThroughTheDialogShowsTheFileNameAndClosesTheBandPanel)
{
    TemporaryFolder elsewhere;
    Processor source;
    setPlain (source, "b9_enabled", 1.0f);
    setPlain (source, "b9_freq", 440.0f);
    const auto file = elsewhere.file ("Outside Tone.qiv-eq-preset");
    ASSERT_TRUE (writePresetFile (source, file, "Outside Tone").wasOk());

    auto& e = openEditor();
    e.bandPanelOpen = true;
    ASSERT_TRUE (loadPresetFileIntoEditor (e, file).wasOk());
    // The value is compared with a tolerance because it goes through a normalised round trip.
    EXPECT_NEAR (plainValue (*processor, "b9_freq"), 440.0f, 1e-3f);
    EXPECT_EQ (e.presetBox.getText(), "Outside Tone");
    EXPECT_EQ (e.presetBox.getSelectedId(), 0);
    EXPECT_FALSE (e.bandPanelOpen);
    EXPECT_TRUE (e.userPresets.isEmpty()); // not added to the menu

    auto image = e.createComponentSnapshot (e.getLocalBounds());
    savePng (image, "preset-loaded-from-file");
    // The top 40 px strip of a 1280 px wide editor holds the header with the preset box.
    savePng (image.getClippedImage ({ 0, 0, 1280, 40 }), "preset-header");

    // A refused file leaves the box, the values and the panel flag as they were.
    const auto garbage = elsewhere.file ("Bad.qiv-eq-preset");
    // The content is well-formed XML but not a preset, so the load is refused.
    garbage.replaceWithText ("<nope/>");
    const auto before = allPlainValues (*processor);
    e.bandPanelOpen = true;
    EXPECT_TRUE (loadPresetFileIntoEditor (e, garbage).failed());
    EXPECT_EQ (warnings, juce::StringArray ("This is not an QIV EQ preset"));
    EXPECT_EQ (e.presetBox.getText(), "Outside Tone");
    EXPECT_TRUE (sameValues (allPlainValues (*processor), before));
    // A refused dialog load leaves the panel open. A failed menu selection, as tested above,
    // closes it.
    EXPECT_TRUE (e.bandPanelOpen);
}

TEST_F (PresetMenu, SnapshotsOfTheHeaderAfterAUserPresetIsChosen)
{
    userPreset ("Warm Vocal", 3.0f);
    for (bool dark : { false, true })
    {
        // The theme flag is set before the editor opens, and each pass gets a new editor.
        processor->uiDarkTheme = dark;
        auto& e = openEditor();
        e.presetBox.setSelectedId (1000, juce::sendNotificationSync);
        EXPECT_EQ (e.presetBox.getText(), "Warm Vocal");
        const auto image = e.createComponentSnapshot (e.getLocalBounds());
        savePng (image.getClippedImage ({ 0, 0, 1280, 40 }), dark ? "preset-header-dark" : "preset-header-light");
        e.lookAndFeel.advanceAnimations (1.0 / 60.0); // the menu colours follow the theme from the first tick
        savePng (renderMenu (e.presetBox, e.lookAndFeel), dark ? "preset-menu-dark" : "preset-menu-light");
        // The editor is destroyed, so the next openEditor builds one under the other theme.
        editor.reset();
    }
}
