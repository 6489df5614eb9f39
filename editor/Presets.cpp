#include "Editor.h"

// The preset menu, factory presets and preset files are built with the preset code.

void Editor::rebuildPresetMenu()
{
    presetDefaultItemText = {};
}

void Editor::stepPreset (int) {}
void Editor::loadPresetById (int) {}
void Editor::importPresetDialog() {}
void Editor::savePresetDialog() {}
void Editor::handleLoadPresetResult (const juce::Result&) {}
void Editor::handleSavePresetResult (const juce::Result&) {}
