#pragma once

#include <juce_core/juce_core.h>

class Processor;

/** Extension of a user preset file, with its dot. */
inline constexpr const char* presetFileExtension = ".qiv-eq-preset";
inline constexpr const char* presetFilePattern = "*.qiv-eq-preset";

/** Largest preset file the loader reads: far above any real preset (about 15 kB). */
inline constexpr juce::int64 maxPresetFileBytes = 2097152;

/** Preset names are cut to this many characters when stored in a file. */
inline constexpr int maxPresetNameLength = 128;

/** Writes the current parameter values as a preset file. The file is written beside the target
    under a temporary name and then renamed over it, so an existing target stays whole whatever
    fails, and no half-written file ever carries the preset extension. */
juce::Result writePresetFile (Processor& processor, const juce::File& target, const juce::String& name);

/** Reads and checks the whole file and only then applies it, as one undo transaction named
    "Load preset"; parameters the file does not mention end at their defaults. A refused file
    changes no parameter and opens no transaction. */
juce::Result loadPresetFile (Processor& processor, const juce::File& file);

/** Why a user-typed name cannot name a preset file, or ok: it must be a plain file name that stays
    inside the preset folder on every system (no separators, no dot-only or dot-led names, no
    reserved device names, no control characters, no trailing dot or space, at most 128 characters). */
juce::Result checkPresetName (const juce::String& name);

/** Saves the current values as name + extension inside folder (created when missing); refuses
    names that checkPresetName refuses. */
juce::Result savePresetAs (Processor& processor, const juce::File& folder, const juce::String& name);

/** The order of user presets: natural, case-insensitive comparison of the file names, so
    "My preset2" comes before "My preset10". */
bool userPresetLess (const juce::File& a, const juce::File& b);

/** Most user presets listed: their menu ids 1000 … 8999 must stay below the command ids. */
inline constexpr int maxListedUserPresets = 8000;

/** The preset files directly inside folder (hidden ones included), in userPresetLess order,
    at most maxListedUserPresets of them. */
juce::Array<juce::File> findUserPresets (const juce::File& folder);
