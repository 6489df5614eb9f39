#include "Editor.h"

// Node and range-handle editing on the display is built with the mouse editing; until then
// presses, drags and the wheel do nothing.

void Editor::mouseMove (const juce::MouseEvent&) {}
void Editor::mouseExit (const juce::MouseEvent&) {}
void Editor::mouseDown (const juce::MouseEvent&) {}
void Editor::mouseDrag (const juce::MouseEvent&) {}
void Editor::mouseUp (const juce::MouseEvent&) { endDrag(); }
void Editor::mouseDoubleClick (const juce::MouseEvent&) {}
void Editor::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}

int Editor::hitTestNode (juce::Point<float>) const { return -1; }
bool Editor::hitTestRangeHandle (juce::Point<float>) const { return false; }
void Editor::dragSelectedBandTo (juce::Point<float>) {}
