#pragma once

#include <juce_core/juce_core.h>

/** The per-user folder that holds the standalone program's settings file and, unless
    "QIV_EQ_PRESET_DIR" says otherwise, the preset folder. A pure look-up: it reads the
    environment and the file system and creates nothing. */
juce::File getUserDataFolder();

/** The folder in which user presets are listed, saved and loaded. Creates nothing. */
juce::File getUserPresetFolder();

namespace qiv
{
/** The studio-wide data root of earlier installations. Its presence as a folder selects the
    legacy user-data layout. "D:/QIV_Audio" on Windows; on other systems a fixed absolute folder
    (see legacyAudioRootPath). */
juce::File legacyAudioRoot();

/** The fixed path behind legacyAudioRoot on this system. */
const char* legacyAudioRootPath() noexcept;

/** An environment value taken as a path. Relative values are resolved against the current
    working directory here, explicitly, rather than left to the framework's absolute-path check. */
juce::File folderFromEnvironmentValue (const juce::String& value);

/** The user-data folder rule with its three inputs made explicit:
    1. a non-empty environment value, taken as a path;
    2. otherwise, when legacyRoot exists as a folder, its child "UserData/QIV_EQ";
    3. otherwise the child "QIV Audio/QIV EQ" of the user's application-data folder. */
juce::File userDataFolderFor (const juce::String& environmentValue,
                              const juce::File& legacyRoot,
                              const juce::File& applicationDataFolder);

/** The preset folder rule: a non-empty environment value as a path, otherwise "Presets" inside
    the user-data folder. */
juce::File userPresetFolderFor (const juce::String& environmentValue, const juce::File& userDataFolder);
} // namespace qiv
