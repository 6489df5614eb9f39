#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

/** The standalone program's settings file: the framework's properties file in its XML form,
    read as the framework reads it, but written through qiv::replaceFileWith, so that a full disk
    either leaves the whole new file or reports failure with the old one untouched. (The
    framework's own save does not notice a short final write and would cut the file off.)

    A change is written `millisecondsBeforeSaving` after it (when positive), and on
    writeIfNeeded, which the owner calls at shutdown; the destructor writes pending changes too. */
class SettingsFile : public juce::PropertiesFile
{
public:
    SettingsFile (const juce::File& settingsFile, const Options& settingsOptions);
    ~SettingsFile() override;

    /** Writes the file when something changed since the last successful write. */
    bool writeIfNeeded();

    /** Writes the file now. False, with the file on disk unchanged, when that fails. */
    bool write();

private:
    void propertyChanged() override;

    struct WriteTimer : juce::Timer
    {
        explicit WriteTimer (SettingsFile& s) : owner (s) {}
        void timerCallback() override { owner.writeIfNeeded(); }
        SettingsFile& owner;
    };

    const bool savingEnabled;
    const int delayMs; // as the framework's option: 0 writes at once, a negative delay only on request
    WriteTimer writeTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
