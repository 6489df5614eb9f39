#pragma once

#include <juce_core/juce_core.h>
#include <functional>

class Editor;

/** Menu ids of the preset box: factory presets from 1, user presets from 1000, then the two commands. */
constexpr int firstUserPresetId = 1000;
constexpr int savePresetId = 9001;
constexpr int loadPresetId = 9002;

/** What the load dialog does with its result: loads the chosen file (an empty file means the
    dialog was cancelled: nothing happens) and shows the outcome in the editor. */
juce::Result loadPresetFileIntoEditor (Editor& editor, const juce::File& chosen);

/** What the save dialog does with its result: writes the preset under the chosen name with the
    preset extension, refusing to replace a file the user did not pick by its full name, and
    shows the outcome in the editor. An empty file means the dialog was cancelled. */
juce::Result savePresetFromDialog (Editor& editor, const juce::File& chosen);

/** Shows a preset error: an asynchronous warning box titled "Preset", unless a handler was set
    (tests capture the texts instead of opening windows). */
void showPresetWarning (const juce::String& message);
void setPresetWarningHandler (std::function<void (const juce::String&)> handler);
