/*
 * Brackets a preset application as one named undo transaction and resets each ranged host
 * parameter to its default. Callers run begin, reset, their own writes, then end.
 */
#include "PresetApply.h"

#include "processor/Processor.h"

void beginPresetTransaction (Processor& processor, const juce::String& name)
{
    processor.apvts.copyState(); // the copy is discarded: this only takes up pending values
    processor.undoManager.beginNewTransaction (name);
}

void endPresetTransaction (Processor& processor)
{
    processor.engine.auditionBand.exchange (-1);
    processor.refreshLatency();
    processor.apvts.copyState();
    processor.undoManager.beginNewTransaction();
}

void resetParametersToDefaults (Processor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        // Parameters that are not ranged are skipped.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            setNormalisedWithGesture (*ranged, ranged->getDefaultValue());
    }
}
