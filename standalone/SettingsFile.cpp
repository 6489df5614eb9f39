#include "SettingsFile.h"

#include "presets/WholeFileWrite.h"

namespace
{
/** The framework's own saving is switched off; this class writes instead. */
juce::PropertiesFile::Options withoutFrameworkSaving (juce::PropertiesFile::Options options)
{
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    return options;
}
} // namespace

SettingsFile::SettingsFile (const juce::File& settingsFile, const Options& settingsOptions)
    : juce::PropertiesFile (settingsFile, withoutFrameworkSaving (settingsOptions)),
      savingEnabled (! settingsOptions.doNotSave),
      delayMs (settingsOptions.doNotSave ? -1 : settingsOptions.millisecondsBeforeSaving)
{
    jassert (settingsOptions.storageFormat == storeAsXML); // the only form this class writes
}

SettingsFile::~SettingsFile()
{
    writeTimer.stopTimer();
    writeIfNeeded();
}

void SettingsFile::propertyChanged()
{
    sendChangeMessage();
    setNeedsToBeSaved (true);
    if (delayMs > 0)
        writeTimer.startTimer (delayMs);
    else if (delayMs == 0)
        writeIfNeeded();
}

bool SettingsFile::writeIfNeeded()
{
    return ! needsToBeSaved() || write();
}

bool SettingsFile::write()
{
    const juce::ScopedLock locked (getLock());
    writeTimer.stopTimer();
    const auto& target = getFile();
    if (! savingEnabled || target == juce::File() || target.getParentDirectory().createDirectory().failed())
        return false;

    // The document the framework writes and reads: one VALUE per key, its value as an attribute,
    // or as a child element when the value is itself XML.
    juce::XmlElement document ("PROPERTIES");
    const auto& values = getAllProperties();
    for (int i = 0; i < values.size(); ++i)
    {
        auto* entry = document.createNewChildElement ("VALUE");
        entry->setAttribute ("name", values.getAllKeys()[i]);
        if (auto asXml = juce::parseXML (values.getAllValues()[i]))
            entry->addChildElement (asXml.release());
        else
            entry->setAttribute ("val", values.getAllValues()[i]);
    }

    juce::MemoryOutputStream text;
    document.writeTo (text, {});
    if (qiv::replaceFileWith (target, text.getData(), text.getDataSize()) != qiv::WriteOutcome::written)
        return false;

    setNeedsToBeSaved (false);
    return true;
}
