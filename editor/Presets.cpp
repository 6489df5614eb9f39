/*
 * Runs the editor's preset combo box: factory presets take ids from 1, user preset files found in
 * the user folder take ids from firstUserPresetId by their index in userPresets, and the save and
 * load commands follow. Selecting or stepping through the box loads a preset into the processor.
 * The asynchronous file choosers hand their results to loadPresetFileIntoEditor and
 * savePresetFromDialog, which report failures through showPresetWarning and then refresh the
 * editor. userPresets is rebuilt only by rebuildPresetMenu, so user ids stay tied to the list as
 * of the last rebuild.
 */
#include "Editor.h"
#include "PresetActions.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"
#include "presets/UserFolders.h"

namespace
{
// A function-local static, so setPresetWarningHandler and showPresetWarning share one handler,
// which stays empty until a handler is set.
std::function<void (const juce::String&)>& warningHandler()
{
    static std::function<void (const juce::String&)> handler;
    return handler;
}
} // namespace

void setPresetWarningHandler (std::function<void (const juce::String&)> handler)
{
    warningHandler() = std::move (handler);
}

void showPresetWarning (const juce::String& message)
{
    // An empty std::function tests false, so an unset handler, or one reset to an empty function,
    // falls back to the warning box.
    if (auto& handler = warningHandler())
        handler (message);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Preset", message);
}

void Editor::rebuildPresetMenu()
{
    // The selection is read before clear() drops it and restored at the end without notification,
    // so a rebuild does not load a preset.
    const int remembered = presetBox.getSelectedId();
    presetBox.clear (juce::dontSendNotification);
    presetDefaultItemText = {}; // item 1 is plain "Default" again until the next refresh marks it

    presetBox.addSectionHeading ("Factory");
    const auto& factory = getFactoryPresets();
    // Factory item k gets id k + 1, because id 0 means nothing is selected in a combo box.
    for (size_t k = 0; k < factory.size(); ++k)
        presetBox.addItem (juce::String::fromUTF8 (factory[k].name), (int) k + 1);

    // The list is replaced here, and the ids firstUserPresetId + k index into it until the next
    // rebuild.
    userPresets = findUserPresets (getUserPresetFolder());
    if (! userPresets.isEmpty())
    {
        presetBox.addSeparator();
        presetBox.addSectionHeading ("My presets");
        for (int k = 0; k < userPresets.size(); ++k)
        {
            // A file named only ".qiv-eq-preset" keeps its index but gets no item.
            const auto name = userPresets.getReference (k).getFileNameWithoutExtension();
            if (name.isNotEmpty())
                presetBox.addItem (name, firstUserPresetId + k);
        }
    }

    presetBox.addSeparator();
    presetBox.addItem ("Save preset as...", savePresetId);
    presetBox.addItem ("Load preset file...", loadPresetId);

    presetBox.setSelectedId (remembered, juce::dontSendNotification);
}

void Editor::stepPreset (int delta)
{
    const int factoryCount = (int) getFactoryPresets().size();
    const int userCount = userPresets.size();
    const int total = factoryCount + userCount;
    // For example, with 5 factory presets, a command id of 9001 gives jlimit (0, 4, 9000) = 4, the
    // last factory preset, and id 0 gives 0, the first.
    const int id = presetBox.getSelectedId();

    // Nothing selected counts as the first preset, a command item as the last factory one.
    const int position = (id >= firstUserPresetId && id < firstUserPresetId + userCount)
                             ? factoryCount + (id - firstUserPresetId)
                             : juce::jlimit (0, factoryCount - 1, id - 1);
    // The double modulo wraps negative steps: position 0, delta -1, total 5 gives (-1 % 5 + 5) % 5
    // = 4, the last preset.
    const int next = ((position + delta) % total + total) % total;

    // The box's listeners are notified synchronously, before this call returns.
    presetBox.setSelectedId (next < factoryCount ? next + 1 : firstUserPresetId + (next - factoryCount),
                             juce::sendNotificationSync);
}

void Editor::loadPresetById (int menuId)
{
    endDrag();

    const int factoryCount = (int) getFactoryPresets().size();
    // Any other id, such as a command or 0, loads nothing but still closes the band panel and
    // refreshes the controls.
    if (menuId >= 1 && menuId <= factoryCount)
    {
        applyFactoryPreset (processor, menuId - 1);
    }
    else if (menuId >= firstUserPresetId && menuId < firstUserPresetId + userPresets.size())
    {
        // A failed load shows its warning, and the controls below are refreshed all the same.
        const auto result = loadPresetFile (processor, userPresets[menuId - firstUserPresetId]);
        if (result.failed())
            showPresetWarning (result.getErrorMessage());
    }

    bandPanelOpen = false;
    refreshControls();
    repaint();
}

void Editor::importPresetDialog()
{
    // Kept in presetChooser because the FileChooser must stay alive until the asynchronous
    // callback has run.
    presetChooser = std::make_unique<juce::FileChooser> ("Load QIV EQ preset", getUserPresetFolder(),
                                                         presetFilePattern, true, false, nullptr);
    // If the editor is deleted while the dialog is open, the callback does nothing.
    juce::Component::SafePointer<Editor> safe (this);
    presetChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                [safe] (const juce::FileChooser& chooser)
                                {
                                    if (auto* editor = safe.getComponent())
                                        loadPresetFileIntoEditor (*editor, chooser.getResult());
                                });
}

void Editor::savePresetDialog()
{
    const auto folder = getUserPresetFolder();
    folder.createDirectory(); // a failure shows later, as the save's own failure
    // The dialog starts on a name in the preset folder that no file uses yet, based on "My
    // preset".
    const auto initial = folder.getNonexistentChildFile ("My preset", presetFileExtension, false);

    presetChooser = std::make_unique<juce::FileChooser> ("Save QIV EQ preset", initial, presetFilePattern, true,
                                                         false, nullptr);
    juce::Component::SafePointer<Editor> safe (this);
    presetChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting,
                                [safe] (const juce::FileChooser& chooser)
                                {
                                    if (auto* editor = safe.getComponent())
                                        savePresetFromDialog (*editor, chooser.getResult());
                                });
}

void Editor::handleLoadPresetResult (const juce::Result& result)
{
    // On failure the controls and the band panel are left as they were.
    if (result.failed())
    {
        showPresetWarning (result.getErrorMessage());
        return;
    }
    bandPanelOpen = false;
    refreshControls();
    repaint();
}

void Editor::handleSavePresetResult (const juce::Result& result)
{
    // A successful save rebuilds the menu, so the new file is in userPresets before
    // savePresetFromDialog looks up its index.
    if (result.failed())
        showPresetWarning (result.getErrorMessage());
    else
        rebuildPresetMenu();
}

juce::Result loadPresetFileIntoEditor (Editor& editor, const juce::File& chosen)
{
    // A default File is what the chooser returns when the dialog was cancelled.
    if (chosen == juce::File())
        return juce::Result::ok();

    const auto result = loadPresetFile (editor.processor, chosen);
    // The file is not added to the menu: the box shows its name, selecting an item of that text if any.
    if (result.wasOk())
        editor.presetBox.setText (chosen.getFileNameWithoutExtension(), juce::dontSendNotification);
    editor.handleLoadPresetResult (result);
    return result;
}

juce::Result savePresetFromDialog (Editor& editor, const juce::File& chosen)
{
    if (chosen == juce::File())
        return juce::Result::ok();

    // Everything from the last dot on is replaced: "Vocal 1.5" saves as "Vocal 1".
    const auto target = chosen.withFileExtension (juce::String (presetFileExtension).substring (1));
    // For example, picking "Vocal" makes target "Vocal" plus the preset extension, which differs
    // from chosen, so an existing preset of that name is refused rather than silently replaced.
    const auto name = target.getFileNameWithoutExtension();

    // The dialog's overwrite warning only covered the name the user typed.
    const auto result = target != chosen && target.existsAsFile()
                            ? juce::Result::fail ("This preset already exists. Select its full filename in Save as "
                                                  "to confirm replacement.")
                            : savePresetAs (editor.processor, target.getParentDirectory(), name);

    // This must run before the lookup below: it rebuilds userPresets, which indexOf then searches.
    editor.handleSavePresetResult (result);
    if (result.wasOk())
    {
        // The index is -1 when the preset was saved outside the user preset folder.
        const int index = editor.userPresets.indexOf (target);
        if (index >= 0)
            editor.presetBox.setSelectedId (firstUserPresetId + index, juce::dontSendNotification);
        else
            editor.presetBox.setText (name, juce::dontSendNotification); // saved outside the preset folder
    }
    return result;
}
