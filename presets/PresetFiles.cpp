#include "PresetFiles.h"

#include "PresetApply.h"
#include "WholeFileWrite.h"
#include "processor/Processor.h"
#include "processor/StateTextCheck.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <vector>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <sys/stat.h>
#endif

namespace
{
const juce::Identifier presetTag { "QIV_EQ_PRESET" };
constexpr int presetFormat = 1;

const char* const notAPreset = "This is not an QIV EQ preset";
const char* const badParameter = "Invalid or unknown preset parameter";

/** Only plain files are read: opening a named pipe would block the message thread until
    something writes to it, and a device file has no meaningful size. */
bool isRegularFile (const juce::File& file)
{
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
   #else
    return file.existsAsFile();
   #endif
}

/** The file's bytes, or nothing when it is missing, a folder, unreadable or too large. The read
    itself is bounded too, so a file that grows after the size test (or a device file that
    reports no size) is still refused. */
juce::Result readBoundedFile (const juce::File& file, juce::MemoryBlock& bytes)
{
    const auto sizeFailure = juce::Result::fail ("Invalid preset file size");
    if (! isRegularFile (file) || file.getSize() > maxPresetFileBytes)
        return sizeFailure;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return juce::Result::fail ("Cannot read preset file");

    bytes.setSize ((size_t) maxPresetFileBytes + 1, false);
    size_t total = 0;
    while (total < bytes.getSize())
    {
        const int got = in.read (static_cast<char*> (bytes.getData()) + total, (int) (bytes.getSize() - total));
        if (got <= 0)
            break;
        total += (size_t) got;
    }
    if (total > (size_t) maxPresetFileBytes)
        return sizeFailure;
    bytes.setSize (total);
    return juce::Result::ok();
}

/** Parses the text only when it lies inside the flat subset that presets and states share, so
    no document type, entity or deep nesting ever reaches the general XML parser. */
std::unique_ptr<juce::XmlElement> parsePresetDocument (const juce::MemoryBlock& bytes)
{
    const auto* text = static_cast<const char*> (bytes.getData());
    auto length = bytes.getSize();
    if (length >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0) // a byte-order mark some editors add
    {
        text += 3;
        length -= 3;
    }
    // A NUL would cut the text short of what the check below has seen.
    if (length == 0 || std::memchr (text, 0, length) != nullptr || ! isAcceptableStateStructure (text, length))
        return {};
    return juce::parseXML (juce::String::fromUTF8 (text, (int) length));
}

struct AcceptedValue
{
    juce::RangedAudioParameter* parameter;
    float plainValue;
};

/** One PARAM child checked against the layout; nullptr parameter when it is refused. */
AcceptedValue checkChild (Processor& processor, const juce::XmlElement& child,
                          std::unordered_set<juce::RangedAudioParameter*>& seen)
{
    // Tag names are exact: the framework's hasTagName would also take "param".
    if (child.getTagName() != "PARAM" || ! child.hasAttribute ("value"))
        return { nullptr, 0.0f };

    // IDs are exact: "B0_GAIN" names no parameter. One parameter object per ID, so a repeated
    // ID shows as a repeated parameter.
    auto* parameter = processor.apvts.getParameter (child.getStringAttribute ("id"));
    if (parameter == nullptr || ! seen.insert (parameter).second)
        return { nullptr, 0.0f };

    double value = 0.0;
    if (! parseFiniteNumber (child.getStringAttribute ("value").trim().toStdString(), value))
        return { nullptr, 0.0f };

    // The limits are checked on the 32-bit value that is applied. A saved file holds each value
    // in decimal text short of the float's full expansion: a Q at its lowest, 0.1f, is written as
    // 0.1000000014901161, a hair below the limit 0.100000001490116119 read as a double, yet it
    // reads back as exactly the limit. Magnitudes beyond any float are refused before the cast.
    const auto& range = parameter->getNormalisableRange();
    if (std::abs (value) > (double) std::numeric_limits<float>::max())
        return { nullptr, 0.0f };
    const auto plain = (float) value;
    if (plain < range.start || plain > range.end)
        return { nullptr, 0.0f };

    return { parameter, plain };
}

bool isReservedDeviceName (const juce::String& name)
{
    // Device names stay reserved with any extension ("con.txt"), whatever the letter case.
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    return (stem.startsWith ("COM") || stem.startsWith ("LPT")) && stem.length() == 4
           && stem.getLastCharacter() >= '0' && stem.getLastCharacter() <= '9';
}
} // namespace

juce::Result writePresetFile (Processor& processor, const juce::File& target, const juce::String& name)
{
    const auto folder = target.getParentDirectory();
    const auto created = folder.createDirectory();
    if (created.failed())
        return created;

    juce::ValueTree preset (presetTag);
    preset.setProperty ("format", presetFormat, nullptr);
    preset.setProperty ("name", name.substring (0, maxPresetNameLength), nullptr);

    const auto state = processor.apvts.copyState();
    for (const auto& child : state)
        if (child.hasType ("PARAM"))
            preset.appendChild (child.createCopy(), nullptr);

    const auto xml = preset.createXml();
    if (xml == nullptr)
        return juce::Result::fail ("Cannot write preset file");

    juce::MemoryOutputStream text;
    xml->writeTo (text, juce::XmlElement::TextFormat());

    // Written whole beside the target under a hidden ".tmp" name that the menu never lists, then
    // renamed over it: the target is either the new preset or left as it was.
    switch (qiv::replaceFileWith (target, text.getData(), text.getDataSize()))
    {
        case qiv::WriteOutcome::written:       return juce::Result::ok();
        case qiv::WriteOutcome::cannotWrite:   return juce::Result::fail ("Cannot write preset file");
        case qiv::WriteOutcome::cannotReplace: break;
    }
    return juce::Result::fail ("Cannot replace preset file");
}

juce::Result loadPresetFile (Processor& processor, const juce::File& file)
{
    juce::MemoryBlock bytes;
    const auto read = readBoundedFile (file, bytes);
    if (read.failed())
        return read;

    const auto root = parsePresetDocument (bytes);
    if (root == nullptr || root->getTagName() != presetTag.toString())
        return juce::Result::fail (notAPreset);

    // The leading integer counts: "1" and "1.0" are format 1, a missing attribute is 0.
    if (root->getStringAttribute ("format").getIntValue() != presetFormat)
        return juce::Result::fail ("Unsupported preset format");

    std::vector<AcceptedValue> accepted;
    std::unordered_set<juce::RangedAudioParameter*> seen;
    for (const auto* child : root->getChildIterator())
    {
        const auto value = checkChild (processor, *child, seen);
        if (value.parameter == nullptr)
            return juce::Result::fail (badParameter);
        accepted.push_back (value);
    }
    if (accepted.empty())
        return juce::Result::fail ("Preset contains no parameters");

    beginPresetTransaction (processor, "Load preset");
    resetParametersToDefaults (processor);
    for (const auto& value : accepted)
        setParameterWithGesture (*value.parameter, value.plainValue);
    endPresetTransaction (processor);
    return juce::Result::ok();
}

juce::Result checkPresetName (const juce::String& name)
{
    if (name.trim().isEmpty())
        return juce::Result::fail ("Please enter a preset name");
    if (name.length() > maxPresetNameLength)
        return juce::Result::fail ("Preset names can be at most 128 characters long");

    for (auto c : name)
        if (c < 0x20 || c == 0x7f || juce::String ("/\\:*?\"<>|").containsChar (c))
            return juce::Result::fail ("Preset names cannot contain / \\ : * ? \" < > | or control characters");

    // A leading dot hides the file or climbs out of the folder (".."); a trailing dot or space
    // is dropped by some systems, which would make two names one file.
    if (name.startsWithChar ('.') || name.endsWithChar ('.') || name.endsWithChar (' '))
        return juce::Result::fail ("Preset names cannot start with a dot or end with a dot or space");
    if (isReservedDeviceName (name))
        return juce::Result::fail ("\"" + name + "\" is a reserved name; please choose another");
    return juce::Result::ok();
}

juce::Result savePresetAs (Processor& processor, const juce::File& folder, const juce::String& name)
{
    const auto check = checkPresetName (name);
    if (check.failed())
        return check;

    const auto target = folder.getChildFile (name + presetFileExtension);
    if (target.getParentDirectory() != folder)
        return juce::Result::fail ("A preset name must stay inside the preset folder"); // a guard behind the check
    return writePresetFile (processor, target, name);
}

bool userPresetLess (const juce::File& a, const juce::File& b)
{
    return a.getFileName().compareNatural (b.getFileName(), false) < 0;
}

juce::Array<juce::File> findUserPresets (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, presetFilePattern);
    std::stable_sort (files.begin(), files.end(), userPresetLess);
    if (files.size() > maxListedUserPresets)
        files.removeRange (maxListedUserPresets, files.size() - maxListedUserPresets);
    return files;
}
