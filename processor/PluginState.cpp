#include "Processor.h"
#include "StateTextCheck.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr std::uint32_t blobMagic = 0x21324356; // "VC2!"

/** The XML text of a blob in the framework's binary form, or empty when the header is wrong.
    Mirrors how the framework reads it: the stored length, cut at the blob end and at a NUL. */
std::string_view blobText (const void* data, int sizeInBytes) noexcept
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != blobMagic)
        return {};
    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (storedLength <= 0)
        return {};
    const auto length = (size_t) juce::jmin (sizeInBytes - 8, storedLength);
    const auto* text = bytes + 8;
    const auto* nul = static_cast<const char*> (std::memchr (text, 0, length));
    return { text, nul != nullptr ? (size_t) (nul - text) : length };
}

/** Parameters added after the first release, with the defaults older blobs lack. */
void fillInMissingParameters (juce::ValueTree& tree)
{
    auto fill = [&tree] (const juce::String& id, double value)
    {
        if (! tree.getChildWithProperty ("id", id).isValid())
            tree.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);
    };

    fill ("character", 0);
    fill ("linear_quality", 1);
    fill ("linear_request", 0);
    fill ("oversampling_request", 0);
    fill ("sc_mode", 0);
    fill ("sc_source", 0);
    fill ("sc_filter", 0);
    fill ("sc_frequency", 20);
    fill ("sc_mix", 100);
    for (int b = 0; b < qiv::numBands; ++b)
        fill (bandParameterId (b, "slope"), 1);
}

/** A stored value that is no finite number, or none a float can hold, reads as 0, which the
    parameter's range then clamps; left as it is, the framework would read "nan" or "1e999" as a
    non-finite parameter value, and cast "1e300" to a float it does not fit. */
void zeroValuesThatAreNoNumber (juce::ValueTree& tree)
{
    for (auto child : tree)
    {
        if (! child.hasType ("PARAM"))
            continue;
        double value = 0.0;
        if (! parseFiniteNumber (child.getProperty ("value").toString().toStdString(), value)
            || std::abs (value) > (double) std::numeric_limits<float>::max())
            child.setProperty ("value", 0.0, nullptr);
    }
}
} // namespace

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    auto tree = apvts.copyState();
    tree.setProperty ("uiDarkTheme", uiDarkTheme.load(), nullptr);
    tree.setProperty ("editorZoom", editorZoom.load(), nullptr);
    tree.setProperty ("analyserRange", analyserRange.load(), nullptr);
    tree.setProperty ("analyserResolution", analyserResolution.load(), nullptr);
    tree.setProperty ("analyserSpeed", analyserSpeed.load(), nullptr);
    tree.setProperty ("analyserTilt", analyserTilt.load(), nullptr);
    tree.setProperty ("analyserWidth", analyserWidth.load(), nullptr);
    tree.setProperty ("analyserLift", analyserLift.load(), nullptr);

    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    // The blob comes from the host: nothing reaches the XML parser unless it is
    // in the small, flat form this program writes.
    const auto text = blobText (data, sizeInBytes);
    if (! isAcceptableStateText (text.data(), text.size()))
        return;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    if (xml == nullptr || xml->getTagName() != apvts.state.getType().toString())
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;
    zeroValuesThatAreNoNumber (tree);
    fillInMissingParameters (tree);

    auto readInt = [&tree] (const char* key, int fallback) { return (int) tree.getProperty (key, fallback); };
    editorZoom.exchange (juce::jlimit (75, 150, readInt ("editorZoom", 100)));
    uiDarkTheme.exchange ((bool) tree.getProperty ("uiDarkTheme", false));
    analyserRange.exchange (readInt ("analyserRange", 90));
    analyserResolution.exchange (readInt ("analyserResolution", 2048));
    analyserSpeed.exchange (readInt ("analyserSpeed", 1));
    analyserTilt.exchange (readInt ("analyserTilt", 45));
    analyserWidth.exchange (juce::jlimit (0, 2, readInt ("analyserWidth", 1)));
    analyserLift.exchange (juce::jlimit (0, 18, readInt ("analyserLift", 12)));

    engine.auditionBand.exchange (-1);
    apvts.replaceState (tree);
}
