#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <map>

namespace qiv::ui
{
/** The eight theme colours every editor painter starts from; all opaque. */
struct Palette
{
    juce::Colour background, surface, raised, outline, text, textDim, accent, accentCyan;
};

/** Per-component animation record of the look (hover glow, toggle fade, knob glide). */
struct AnimState
{
    float hover = 0.0f;          // 0..1
    float position = 0.0f;       // rotary: displayed proportion of travel
    float targetPosition = 0.0f; // rotary: last real proportion
    float toggle = 0.0f;         // 0..1, eased toggle state
    bool initialised = false;
};

/** The editor's look: a light/dark palette blended by themeMix, a card painter and
    animated buttons, boxes and sliders. Components drawn with it must not outlive it. */
class PremiumLook : public juce::LookAndFeel_V4
{
public:
    PremiumLook() = default;

    /** 0 = light theme, 1 = dark theme; eased by the editor's frame update. */
    float themeMix = 0.0f;

    static Palette palette (float mix);

    /** A rounded card with a soft shadow, a top-lit gradient body and a 1 px outline. */
    void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize) const;

    AnimState& animationStateFor (juce::Component* component);

    /** One animation step of dt seconds; also refreshes the popup and tooltip colours. */
    void advanceAnimations (double dt);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** U+26F6, the expand symbol, drawn as a path because no installed font has it. */
    static constexpr juce::juce_wchar squareFourCorners = 0x26F6;
    static void drawSquareFourCorners (juce::Graphics& g, juce::Rectangle<float> area);

    /** U+2699 (gear) and U+2661 (white heart), drawn as paths: the fonts installed give them a few
        pixels at most. */
    static constexpr juce::juce_wchar gear = 0x2699;
    static constexpr juce::juce_wchar whiteHeart = 0x2661;
    static void drawGear (juce::Graphics& g, juce::Rectangle<float> area);
    static void drawWhiteHeart (juce::Graphics& g, juce::Rectangle<float> area);

    const std::map<juce::Component*, AnimState>& animationRecords() const noexcept { return animations; }

    /** The knob's soft shadow, knob being an ellipse path: its mask blurred over 8 px and drawn 4 px lower in
        colour. The blurred mask is kept per knob size and sub-pixel place, so a frame only
        draws it; the pixels are those of juce::DropShadow for an unclipped paint. */
    void drawKnobShadow (juce::Graphics& g, const juce::Path& knob, juce::Colour colour);

private:
    std::map<juce::Component*, AnimState> animations;

    struct ShadowMask
    {
        juce::Rectangle<float> placeInMask; // the path's bounds relative to the mask's origin
        juce::Image mask;                   // single channel, already blurred
    };
    std::array<ShadowMask, 4> shadowMasks; // knobs come in few sizes
    size_t nextShadowMask = 0;
};

/** v moved toward target by the fraction 1 − e^(−rate·dt). */
inline float easeToward (float value, float target, double rate, double dt) noexcept
{
    const auto a = static_cast<float> (1.0 - std::exp (-rate * dt));
    return value + (target - value) * a;
}
} // namespace qiv::ui
