#pragma once

#include "KeptPaint.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <vector>

class Processor;
namespace qiv { struct SpectrumAnalysis; }
namespace qiv::ui { class PremiumLook; }

/** Card for the detector source shared by all dynamic and spectral bands: the sidechain
    mode, the host sidechain channels, the detector's own filter and the external blend,
    with a short trace of the selected band's detector signal and a one-line status. */
class SidechainPanel : public juce::Component
{
public:
    SidechainPanel (Processor& processor, qiv::ui::PremiumLook& look, qiv::SpectrumAnalysis& analysis);
    ~SidechainPanel() override;

    /** Mode toggles and enabled states from the parameters; called every editor tick. */
    void refreshFromParameters();

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The one-line status under the controls for a mode (0 Internal, 1 Off, 2 External)
        and whether the host delivers a sidechain bus. */
    static juce::String statusText (int mode, bool sidechainPresent);
    /** The status for the current "sc_mode" and the engine's sidechain-present flag. */
    juce::String currentStatus() const;

    /** Frequency text: one decimal and " kHz" from 1 kHz up, plain number and " Hz" below. */
    static juce::String frequencyToText (double hz);
    /** The leading number of the text, times 1000 when it holds a lower-case 'k'. */
    static double textToFrequency (const juce::String& text);
    /** The blend in whole percent, a half rounding to the even neighbour. */
    static juce::String mixToText (double percent);

    juce::TextButton modeButtons[3];
    juce::ComboBox sourceBox, filterBox;
    juce::Slider frequencySlider, mixSlider;

    Processor& processor;
    qiv::ui::PremiumLook& look;
    qiv::SpectrumAnalysis& analysis;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> sourceAttachment, filterAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> frequencyAttachment, mixAttachment;

private:
    /** "sc_mode" as its choice index. */
    int currentMode() const;

    /** The card with its texts: everything but the detector history, which moves. */
    void paintCard (juce::Graphics& g);

    // The card as last drawn, replayed while nothing it shows changed: it lies over the
    // analyser traces, which move behind it on every frame.
    KeptPaint card;
    std::vector<float> cardKey;

    // What the card last drew, so that a refresh repaints it only when that changed.
    int paintedStatus = -1;
    int paintedHistoryPos = -1;
    float paintedHistory[128] {};

    JUCE_DECLARE_NON_COPYABLE (SidechainPanel)
};
