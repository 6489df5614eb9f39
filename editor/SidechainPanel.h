#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class Processor;
namespace qiv { struct SpectrumAnalysis; }
namespace qiv::ui { class PremiumLook; }

/** Card for the detector source shared by all dynamic and spectral bands. */
class SidechainPanel : public juce::Component
{
public:
    SidechainPanel (Processor& processor, qiv::ui::PremiumLook& look, qiv::SpectrumAnalysis& analysis);

    /** Mode toggles and enabled states from the parameters; called every editor tick. */
    void refreshFromParameters();

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton modeButtons[3];
    juce::ComboBox sourceBox, filterBox;
    juce::Slider frequencySlider, mixSlider;

    Processor& processor;
    qiv::ui::PremiumLook& look;
    qiv::SpectrumAnalysis& analysis;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> sourceAttachment, filterAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> frequencyAttachment, mixAttachment;
};
