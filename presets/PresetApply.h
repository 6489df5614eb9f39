#pragma once

#include "processor/ParameterGestures.h"

#include <juce_audio_processors/juce_audio_processors.h>

class Processor;

/** Opens the undo transaction of a preset application (built-in or from a file). Values still
    waiting to reach the parameter tree are recorded first, in the transaction open until now. */
void beginPresetTransaction (Processor& processor, const juce::String& name);

/** Closes it: ends any audition, refreshes the latency at once (a changed phase mode reaches the
    host now, not at the next processor tick), records every value set since the begin in the
    preset's transaction and starts an unnamed one for the next edit. */
void endPresetTransaction (Processor& processor);

/** Every host parameter back to its default, in host order, each in its own gesture. */
void resetParametersToDefaults (Processor& processor);
