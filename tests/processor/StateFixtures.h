/*
 * Helpers that turn a Processor's state into blobs and back, build blobs from XML or raw text, and
 * read or set parameters by id in plain units. The state tests save or build a blob, restore it
 * into a processor, and compare the flattened values that everything collects before and after.
 */
#pragma once

#include "processor/Processor.h"

/** Blobs and comparisons shared by the state tests. */
namespace stateFixtures
{
inline juce::MemoryBlock saveState (Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline juce::MemoryBlock blobFromXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

/** A blob whose text is given verbatim, with a correct header. */
inline juce::MemoryBlock blobFromText (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // Writes the layout that copyXmlToBinary uses: a 32-bit marker, the UTF-8 byte count, the
    // text, then a zero byte, so only the text decides what the blob holds.
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return block;
}

inline void restore (Processor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

inline float value (Processor& p, const juce::String& id) { return p.apvts.getRawParameterValue (id)->load(); }

inline void setValue (Processor& p, const juce::String& id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    // Converts the plain value into the parameter's normalised 0..1 range before setting it.
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

/** Every parameter value and UI setting, for before/after comparisons. */
inline std::vector<float> everything (Processor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    for (int v : { (int) p.uiDarkTheme.load(), p.editorZoom.load(), p.analyserRange.load(), p.analyserResolution.load(),
                   p.analyserSpeed.load(), p.analyserTilt.load(), p.analyserWidth.load(), p.analyserLift.load(),
                   p.engine.auditionBand.load() })
        values.push_back ((float) v);
    return values;
}
} // namespace stateFixtures
