#pragma once

#include "dsp/BandSettings.h"

#include <cstdint>
#include <vector>

class Processor;

/** One built-in preset: every band's settings and the phase mode it selects. */
struct FactoryPreset
{
    const char* name = "";       // static text, shown in the preset menu
    qiv::BandSnapshot bands {};  // bands 0 … 31; a default-built band is the parameter default
    std::int32_t phaseMode = 0;  // 0 Zero Latency, 1 Natural Phase, 2 Linear Phase
};

/** Appends an entry whose 32 bands hold the band parameter defaults; returns it for filling in. */
FactoryPreset& addFactoryPreset (std::vector<FactoryPreset>& table, const char* name, std::int32_t phaseMode);

/** Appends the sixteen built-in presets in menu order ("Default" first). */
void buildFactoryPresets (std::vector<FactoryPreset>& table);

/** The built-in table, built on the first call and never changed afterwards. */
const std::vector<FactoryPreset>& getFactoryPresets();

/** Rewrites every host parameter from entry index (0-based) as one undo transaction named
    "Factory preset". An index outside the table does nothing. Message thread only. */
void applyFactoryPreset (Processor& processor, int index);
