#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
// The wrapper's window is a header of the framework's plug-in client that expects the modules above.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "SettingsFile.h"

/** The standalone program: one instance per machine, its settings file in the user-data folder,
    and the framework's plug-in window around the processor. */
class QivStandalone : public juce::JUCEApplication
{
public:
    QivStandalone() = default;
    ~QivStandalone() override;

    const juce::String getApplicationName() override { return "QIV EQ"; }
    const juce::String getApplicationVersion() override { return "0.8.0"; }
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise (const juce::String& commandLine) override;

    /** Also runs, without initialise, in a second start that found the program running. */
    void shutdown() override;

    /** The running program ignores the command line of a second start. */
    void anotherInstanceStarted (const juce::String&) override {}

    void systemRequestedQuit() override;

    /** Saves the plug-in state into the settings, when there is a window to ask. */
    void savePluginState();

    static constexpr const char* settingsFileName = "Standalone.settings";
    static constexpr const char* smokeTestSwitch = "--smoke-test";
    static constexpr int smokeTestDelayMs = 1500;
    static constexpr juce::uint32 windowBackground = 0xff101219;

    std::unique_ptr<SettingsFile> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QivStandalone)
};
