#pragma once

#include <juce_core/juce_core.h>
#include <functional>

class Editor;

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
