#pragma once

#include "processor/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace presettest
{
/** Every host parameter's plain value, in host order. */
inline std::vector<float> allPlainValues (const Processor& processor)
{
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values.push_back (ranged->convertFrom0to1 (ranged->getValue()));
    return values;
}

/** True when both hold the same values up to the rounding of a normalised round trip
    (a value set back through its 0…1 form may move by an ulp or two). */
inline ::testing::AssertionResult sameValues (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (size_t k = 0; k < a.size(); ++k)
        if (std::abs (a[k] - b[k]) > 1e-5f * std::max (1.0f, std::abs (b[k])))
            return ::testing::AssertionFailure() << "parameter " << k << ": " << a[k] << " vs " << b[k];
    return ::testing::AssertionSuccess();
}

inline float plainValue (const Processor& processor, const juce::String& id)
{
    auto* p = processor.apvts.getParameter (id);
    return p->convertFrom0to1 (p->getValue());
}

inline void setPlain (Processor& processor, const juce::String& id, float value)
{
    auto* p = processor.apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** Moves every parameter away from its default, so a test sees what a preset rewrites. */
inline void scatterAllParameters (Processor& processor)
{
    int k = 0;
    for (auto* p : processor.getParameters())
    {
        const float v = 0.15f + 0.7f * (float) ((k * 37) % 101) / 100.0f;
        p->setValueNotifyingHost (std::abs (v - p->getDefaultValue()) < 0.05f ? 1.0f - v : v);
        ++k;
    }
}

/** scatterAllParameters, then a settled state and an empty undo history: a load that wrongly
    applies anything, or records anything, shows. */
inline void scatterWithEmptyHistory (Processor& processor)
{
    scatterAllParameters (processor);
    processor.apvts.copyState();
    processor.undoManager.clearUndoHistory();
}

/** A fresh, empty folder under the system's temporary folder, deleted with its contents at the end. */
struct TemporaryFolder
{
    // Test processes run side by side: a name unique to this process and instance, made with a
    // call that fails if the folder is already there, so no two tests ever share a folder.
    TemporaryFolder()
    {
        const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            folder = temp.getChildFile ("qiv-preset-test-" + juce::Uuid().toString());
            if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0)
                return;
        }
        ADD_FAILURE() << "no temporary folder could be made in " << temp.getFullPathName();
    }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};

/** Points the preset-folder variable at a folder for the object's lifetime, then restores it. */
struct ScopedPresetFolder
{
    explicit ScopedPresetFolder (const juce::File& folder)
    {
        if (const char* old = std::getenv ("QIV_EQ_PRESET_DIR"))
            previous = old;
        ::setenv ("QIV_EQ_PRESET_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedPresetFolder()
    {
        if (previous.has_value())
            ::setenv ("QIV_EQ_PRESET_DIR", previous->c_str(), 1);
        else
            ::unsetenv ("QIV_EQ_PRESET_DIR");
    }

    std::optional<std::string> previous;
};
} // namespace presettest
