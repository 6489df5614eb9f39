#include "AbCompare.h"
#include "Editor.h"

namespace
{
void stepHistory (Editor& editor, bool forward)
{
    // Values not yet taken up by the tree belong to the step being undone, not to a later one.
    editor.processor.apvts.copyState();
    if (forward)
        editor.processor.undoManager.redo();
    else
        editor.processor.undoManager.undo();
    editor.refreshControls();
    editor.repaint();
}
} // namespace

void undoParameterChange (Editor& editor) { stepHistory (editor, false); }
void redoParameterChange (Editor& editor) { stepHistory (editor, true); }

void swapAbSlots (Editor& editor)
{
    editor.endDrag();
    auto& apvts = editor.processor.apvts;
    editor.abSlots[editor.currentSlot] = apvts.copyState(); // already a deep copy, detached from the live tree
    editor.currentSlot = 1 - editor.currentSlot;
    apvts.replaceState (editor.abSlots[editor.currentSlot].createCopy()); // the slot stays apart from the live tree
    editor.abButton.setButtonText (editor.currentSlot == 1 ? "B / A" : "A / B");
    editor.refreshControls();
    editor.repaint();
}

void copyLiveSlotToOther (Editor& editor)
{
    editor.abSlots[1 - editor.currentSlot] = editor.processor.apvts.copyState();
    editor.copyButton.setTooltip (editor.currentSlot == 0 ? "Copied A to B" : "Copied B to A");
}
