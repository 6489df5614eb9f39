#include "SidechainPanel.h"

SidechainPanel::SidechainPanel (Processor& p, qiv::ui::PremiumLook& l, qiv::SpectrumAnalysis& a)
    : processor (p), look (l), analysis (a)
{
}

void SidechainPanel::refreshFromParameters() {}

void SidechainPanel::paint (juce::Graphics&) {}

void SidechainPanel::resized() {}
