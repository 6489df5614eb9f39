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

SettingsFile::SettingsFile (const juce::File& file, const Options& options)
    : juce::PropertiesFile (file, withoutFrameworkSaving (options)),
      target (file),
      savingEnabled (! options.doNotSave),
      delayMs (options.doNotSave ? -1 : options.millisecondsBeforeSaving)
{
    jassert (options.storageFormat == storeAsXML); // the only form this class writes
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
    const juce::ScopedLock lock (getLock());
    writeTimer.stopTimer();
    if (! savingEnabled || target == juce::File() || target.getParentDirectory().createDirectory().failed())
        return false;

    // The document the framework writes and reads: one VALUE per key, its value as an attribute,
    // or as a child element when the value is itself XML.
    juce::XmlElement document ("PROPERTIES");
    const auto& properties = getAllProperties();
    for (int i = 0; i < properties.size(); ++i)
    {
        auto* entry = document.createNewChildElement ("VALUE");
        entry->setAttribute ("name", properties.getAllKeys()[i]);
        if (auto asXml = juce::parseXML (properties.getAllValues()[i]))
            entry->addChildElement (asXml.release());
        else
            entry->setAttribute ("val", properties.getAllValues()[i]);
    }

    juce::MemoryOutputStream text;
    document.writeTo (text, {});
    if (qiv::replaceFileWith (target, text.getData(), text.getDataSize()) != qiv::WriteOutcome::written)
        return false;

    setNeedsToBeSaved (false);
    return true;
}
