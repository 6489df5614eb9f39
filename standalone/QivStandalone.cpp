#include "QivStandalone.h"

#include "SettingsMigration.h"
#include "presets/UserFolders.h"

namespace
{
juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    // Name and suffix have no effect (the file is given explicitly); kept for completeness.
    options.applicationName = "QIV EQ";
    options.filenameSuffix = "settings";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.processLock = nullptr; // one instance per machine already
    return options;
}

/** Gives shutdown the modal manager's clean-up, which normally runs from the message loop. */
struct ModalCleanUp : juce::ModalComponentManager
{
    static void runNow (juce::ModalComponentManager& manager)
    {
        const auto cleanUp = &ModalCleanUp::handleAsyncUpdate;
        (manager.*cleanUp)();
    }
};

/** Dismisses the dialogs still open at shutdown, the way a user's Cancel would, while the window
    they belong to still exists. The wrapper's audio settings dialog observes the window's device
    manager; left open, the framework deletes it only at library shutdown, after that device
    manager is gone. Dialogs owned elsewhere (a file chooser's) are closed, not deleted, here. */
void dismissOpenDialogs()
{
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
    {
        modal->cancelAllModalComponents();
        ModalCleanUp::runNow (*modal); // the message loop has ended: run it now
    }
}
} // namespace

QivStandalone::~QivStandalone()
{
    mainWindow.reset();
    settings.reset();
}

void QivStandalone::initialise (const juce::String& commandLine)
{
    const auto dataFolder = getUserDataFolder();
    dataFolder.createDirectory(); // failure leaves the program running with empty settings

    const auto settingsFile = dataFolder.getChildFile (settingsFileName);
    qiv::copyLegacySettingsIfMissing (qiv::legacySettingsFile(), settingsFile);

    // The window holds a pointer to the settings: it goes before the settings it refers to.
    mainWindow.reset();
    settings = std::make_unique<SettingsFile> (settingsFile, settingsOptions());

    mainWindow = std::make_unique<juce::StandaloneFilterWindow> ("QIV EQ",
                                                                 juce::Colour (windowBackground),
                                                                 settings.get(),
                                                                 false, // the application keeps the settings
                                                                 juce::String(),
                                                                 nullptr,
                                                                 juce::Array<juce::StandalonePluginHolder::PluginInOuts>(),
                                                                 false);
    mainWindow->setVisible (true);

    if (commandLine.contains (smokeTestSwitch))
    {
        juce::Timer::callAfterDelay (smokeTestDelayMs, []
        {
            if (auto* app = dynamic_cast<QivStandalone*> (juce::JUCEApplicationBase::getInstance()))
                app->savePluginState();

            juce::JUCEApplicationBase::quit();
        });
    }
}

void QivStandalone::savePluginState()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();
}

void QivStandalone::systemRequestedQuit()
{
    savePluginState();
    quit();
}

void QivStandalone::shutdown()
{
    dismissOpenDialogs();

    // The window's teardown writes its position and the audio setup into the settings.
    mainWindow.reset();

    if (settings != nullptr)
        settings->writeIfNeeded();

    settings.reset();
}

START_JUCE_APPLICATION (QivStandalone)
