/*
 * Exercises the editor's A/B, copy, undo and redo buttons against the processor's parameters and
 * its undo manager. Each test opens an editor through EditorFixture, changes parameters with
 * setParam, presses a button by calling its onClick, and compares full snapshots from
 * allPlainValues. A change becomes undoable only after apvts.copyState() has pushed it into the
 * state tree. The edit helper starts a new transaction first, so each edit is a separate undo
 * step.
 */
#include "EditorFixture.h"
#include "PresetTestSupport.h"
#include "presets/PresetFiles.h"

using namespace presettest;

namespace
{
class AbUndo : public EditorFixture
{
protected:
    /** An edit as an attached control makes it: a gesture opens a new transaction. */
    void edit (const juce::String& id, float plain)
    {
        // Without a new transaction, this change would merge into the previous step and a single
        // undo would take back both.
        processor->undoManager.beginNewTransaction();
        setParam (id, plain);
    }

    float value (const juce::String& id) const { return plainValue (*processor, id); }
};
} // namespace

TEST_F (AbUndo, SwapAlternatesBetweenTheOpeningSettingsAndTheEditedOnes)
{
    // Set before the editor opens, so 3 dB is what slot B holds: the editor captures both slots at
    // the moment it opens.
    setParam ("b0_gain", 3.0f);
    auto& e = openEditor();
    setParam ("b0_gain", -5.0f);
    setParam ("b4_enabled", 1.0f);
    const auto edited = allPlainValues (*processor);
    EXPECT_EQ (e.abButton.getButtonText(), "A/B");

    // The first swap moves from slot 0 to slot 1. The text changes from "A/B" to "B / A", then to
    // "A / B" on the next swap.
    e.abButton.onClick();
    EXPECT_EQ (value ("b0_gain"), 3.0f); // B: the settings the editor opened with
    EXPECT_EQ (value ("b4_enabled"), 0.0f);
    EXPECT_EQ (e.currentSlot, 1);
    EXPECT_EQ (e.abButton.getButtonText(), "B / A");

    // This edit is made while slot B is live, so the next swap back to B must bring 40 back with
    // it.
    setParam ("sc_mix", 40.0f); // an edit on B is kept in B
    e.abButton.onClick();
    EXPECT_TRUE (sameValues (allPlainValues (*processor), edited));
    EXPECT_EQ (e.abButton.getButtonText(), "A / B");

    e.abButton.onClick();
    EXPECT_NEAR (value ("sc_mix"), 40.0f, 1e-4f);
    EXPECT_EQ (value ("b0_gain"), 3.0f);
}

TEST_F (AbUndo, SwapEmptiesTheUndoHistory)
{
    auto& e = openEditor();
    edit ("b1_gain", 6.0f);
    // copyState flushes the pending parameter value into the state tree, and that is what puts it
    // in the undo history checked below.
    processor->apvts.copyState();
    ASSERT_TRUE (processor->undoManager.canUndo());

    e.abButton.onClick();
    EXPECT_FALSE (processor->undoManager.canUndo());
    const auto afterSwap = allPlainValues (*processor);
    // With the history emptied by the swap, undo must leave every parameter as the swap left it.
    e.undoButton.onClick();
    EXPECT_TRUE (sameValues (allPlainValues (*processor), afterSwap));
}

TEST_F (AbUndo, CopyThenSwapChangesNoParameterAndTheTooltipNamesTheDirection)
{
    auto& e = openEditor();
    // The tooltip is empty until the first copy. After that it names the copy direction: A to B
    // from slot 0, B to A from slot 1.
    EXPECT_EQ (e.copyButton.getTooltip(), "");
    setParam ("b2_freq", 250.0f);
    setParam ("character", 2.0f);
    const auto live = allPlainValues (*processor);

    e.copyButton.onClick();
    EXPECT_EQ (e.copyButton.getTooltip(), "Copied A to B");
    e.abButton.onClick();
    EXPECT_TRUE (sameValues (allPlainValues (*processor), live));

    e.copyButton.onClick();
    EXPECT_EQ (e.copyButton.getTooltip(), "Copied B to A");
    e.abButton.onClick();
    EXPECT_TRUE (sameValues (allPlainValues (*processor), live));
}

TEST_F (AbUndo, ReopeningTheEditorStartsBothSlotsAfresh)
{
    openEditor();
    setParam ("b0_gain", 2.0f);
    // Destroying the editor drops both slots, so the 8 dB set while it is closed is what the next
    // editor captures.
    editor.reset();
    setParam ("b0_gain", 8.0f);

    auto& e = openEditor();
    EXPECT_EQ (e.currentSlot, 0);
    setParam ("b0_gain", -1.0f);
    e.abButton.onClick();
    EXPECT_EQ (value ("b0_gain"), 8.0f); // the moment of reopening, not of the first opening
}

TEST_F (AbUndo, UndoAndRedoStepThroughParameterEditsIncludingOnesNotYetRecorded)
{
    auto& e = openEditor();
    edit ("b3_gain", 4.0f);
    processor->apvts.copyState();
    edit ("b3_gain", 9.0f); // still pending in the parameter: undo must take it back too

    // The first undo removes the unflushed 9 and leaves the recorded 4. The second removes the 4
    // and returns the parameter to its default of 0.
    e.undoButton.onClick();
    EXPECT_EQ (value ("b3_gain"), 4.0f);
    e.undoButton.onClick();
    EXPECT_EQ (value ("b3_gain"), 0.0f);
    e.redoButton.onClick();
    EXPECT_EQ (value ("b3_gain"), 4.0f);
    e.redoButton.onClick();
    EXPECT_EQ (value ("b3_gain"), 9.0f);
}

TEST_F (AbUndo, OneUndoTakesBackAWholePresetFromTheMenuOrAFile)
{
    TemporaryFolder folder;
    auto& e = openEditor();
    edit ("b7_gain", -3.0f);
    edit ("sc_mode", 2.0f);
    processor->apvts.copyState();
    const auto before = allPlainValues (*processor);

    // Loading a preset changes many parameters at once, yet one undo must restore every value in
    // before.
    e.loadPresetById (4); // "Vocal / Open air"
    const auto factory = allPlainValues (*processor);
    ASSERT_NE (factory, before);
    e.undoButton.onClick();
    EXPECT_TRUE (sameValues (allPlainValues (*processor), before));
    e.redoButton.onClick();
    EXPECT_TRUE (sameValues (allPlainValues (*processor), factory));

    Processor source;
    setPlain (source, "b12_enabled", 1.0f);
    const auto file = folder.file ("One step.qiv-eq-preset");
    ASSERT_TRUE (writePresetFile (source, file, "One step").wasOk());
    // A preset loaded from a file is also a single step, so undo returns to the factory preset and
    // not to the earlier edits.
    ASSERT_TRUE (loadPresetFile (*processor, file).wasOk());
    EXPECT_EQ (value ("b12_enabled"), 1.0f);
    e.undoButton.onClick();
    EXPECT_TRUE (sameValues (allPlainValues (*processor), factory));
}

TEST_F (AbUndo, EmptyHistoryChangesNothingButStillRefreshesTheControls)
{
    auto& e = openEditor();
    processor->undoManager.clearUndoHistory();
    const auto before = allPlainValues (*processor);

    // A host-side change the controls have not caught up with yet.
    auto* bypass = processor->apvts.getParameter ("bypass");
    // A host-style change that does not move the editor's toggle. Flushing it and then clearing
    // the history leaves undo nothing to take back.
    bypass->setValueNotifyingHost (1.0f);
    processor->apvts.copyState();
    processor->undoManager.clearUndoHistory();
    ASSERT_FALSE (e.bypassButton.getToggleState());

    // Undo with an empty history still refreshes the controls, so the toggle catches up with
    // bypass = 1.
    e.undoButton.onClick();
    EXPECT_TRUE (e.bypassButton.getToggleState());
    e.redoButton.onClick();
    EXPECT_EQ (value ("bypass"), 1.0f);
    // Bypass is set back to 0 so the final snapshot can be compared with the one taken before the
    // host change.
    bypass->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (sameValues (allPlainValues (*processor), before));
}
