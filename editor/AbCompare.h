#pragma once

class Editor;

/** The four header actions of A/B comparison and undo. The two slots hold whole parameter
    states in memory; undo and redo step through the processor's undo history. */
void undoParameterChange (Editor& editor);
void redoParameterChange (Editor& editor);

/** Keeps the live settings in the current slot and makes the other slot live. Replacing the
    whole parameter tree also empties the undo history. */
void swapAbSlots (Editor& editor);

/** Copies the live settings onto the other slot; nothing audible changes. */
void copyLiveSlotToOther (Editor& editor);
