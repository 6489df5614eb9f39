#pragma once

#include "AnalyserControls.h"
#include "BandIcon.h"
#include "BandPanelRecording.h"
#include "DisplayFilters.h"
#include "FilterShapeButton.h"
#include "FrameRepaints.h"
#include "LayeredFill.h"
#include "PaintCache.h"
#include "PaintThrottle.h"
#include "PremiumLook.h"
#include "SidechainPanel.h"
#include "SpectrumAnalysis.h"
#include "processor/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <memory>
#include <vector>

/** Filter-type names in type-index order ("Bell" … "Tilt Shelf"). */
extern const juce::StringArray filterTypeNames;

/** Per-band display state, eased toward the parameters by the frame update. */
struct BandVisual
{
    float lnFreq = 6.9077552789821368f; // ln 1000 Hz
    float gain = 0.0f;                  // dB
    float visibility = 0.0f;            // 0..1, enabled and inside the route view
    float hover = 0.0f;                 // 0..1
    float dynIndicator = 0.0f;          // 0..1, dynamic and no FIR mode live
    float range = -6.0f;                // dB
    bool initialised = false;           // lnFreq and gain taken from the parameters once
};

/** The plain value of band parameter "b<band>_<suffix>"; suffix one of the 14 band names. */
float getBandParameterValue (const Processor& processor, int band, const char* suffix);

/** Writes one band parameter as one complete host gesture (begin, set, end). */
void setBandParameter (Processor& processor, int band, const char* suffix, float plainValue);

/** "440.0 Hz" below 1 kHz, "2.50 kHz" from 1 kHz up. */
juce::String formatFrequency (float hz);

/** The plug-in's editor. Everything is laid out in a 1280-wide design space and scaled
    to the window; a 60 Hz timer eases the display state, drains the analyser and keeps
    every control in step with the parameters. */
class Editor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit Editor (Processor&);
    ~Editor() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Layout and zoom
    void setZoomPercent (int percent);
    /** The largest zoom at which the window around the editor fits the user area of its
        screen (150 when the editor is not on the desktop). */
    int largestZoomOnScreen() const;
    /** Moves a window of the editor's own (the standalone's) back inside its screen's user area. */
    void keepWindowOnScreen();
    juce::Rectangle<float> bandBubbleBounds() const;
    void layoutBandOverlayButtons();

    // Frame update
    void advanceFrame (double dt);

    // Control synchronisation
    void refreshControls();
    std::vector<int> enabledBands() const;

    // Band operations
    void selectBand (int band);
    void addBandAt (juce::Point<float> designPoint);
    void removeSelectedBand();
    void setPhaseMode (int mode);
    void setBandDynamicsMode (int mode);

    // Mouse editing on the display
    void endDrag();
    int hitTestNode (juce::Point<float> designPoint) const;
    bool hitTestRangeHandle (juce::Point<float> designPoint) const;
    juce::Point<float> rangeHandlePosition() const;
    void dragSelectedBandTo (juce::Point<float> designPoint);
    bool isBandInRouteView (int band) const;
    float frequencyToX (float hz) const;

    // Response curves
    void rebuildDisplayFilters();
    float responseDbAt (float lnFreq, int route);
    float liveResponseDbAt (float lnFreq, int route);

    // Response display
    void paintDisplay (juce::Graphics&);
    void paintAnalyserTraces (juce::Graphics&);
    /** What lies below the analyser traces and changes only with theme, size and the analyser's
        settings: the window gradient, the display's backdrop and grid, the frequency labels and
        the header. */
    void paintBackdropLayer (juce::Graphics&);
    /** The route curves, live curves and dynamic zones as filled shapes, in paint order. */
    void buildDisplayCurves (std::vector<CurveShape>& shapes, float pixelScale);

    // Spectrum analysis
    void smoothAnalyserDisplay (double dt);

    // Band panels, header and meters
    void paintBandList (juce::Graphics&);
    void paintBandEditor (juce::Graphics&);
    void paintBandEditorCards (juce::Graphics&);    // what changes only with the band's settings
    void paintBandEditorReadouts (juce::Graphics&); // the live detector and gain readouts
    void paintHeader (juce::Graphics&);
    void paintMeters (juce::Graphics&);

    // Presets
    void rebuildPresetMenu();
    void stepPreset (int delta);
    void loadPresetById (int menuId);
    void handleLoadPresetResult (const juce::Result& result);
    void handleSavePresetResult (const juce::Result& result);

    static constexpr float designWidth = 1280.0f;
    static constexpr float designHeight = 820.0f;
    static constexpr int numBandSliders = 7;

    Processor& processor;
    qiv::ui::PremiumLook lookAndFeel;
    juce::TooltipWindow tooltipWindow { this, 550 };
    BandIcon auditionButton { true };
    BandIcon bandPowerButton { false };
    AnalyserControls analyserControls { processor, lookAndFeel };
    juce::TextButton analyserButton { "Analyser" };
    juce::TextButton saveButton { "Save" };
    juce::TextButton undoButton, redoButton;
    juce::TextButton abButton { "A/B" };
    juce::TextButton copyButton { "Copy" };
    juce::TextButton previousPresetButton { "<" };
    juce::TextButton nextPresetButton { ">" };
    juce::TextButton favouriteButton;
    juce::TextButton spectrumButton { "Pre+Post" };
    juce::TextButton settingsButton, expandButton;
    juce::ComboBox presetBox;
    juce::ComboBox headerPhaseBox;
    juce::ValueTree abSlots[2];
    int currentSlot = 0; // 0 = A live, 1 = B live
    bool settingsOpen = false;
    bool firstShowDone = false;
    juce::Array<juce::File> userPresets;
    std::unique_ptr<juce::FileChooser> presetChooser;
    juce::ComboBox characterBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> characterAttachment;
    qiv::SpectrumAnalysis spectrumAnalysis;
    SidechainPanel sidechainPanel { processor, lookAndFeel, spectrumAnalysis };
    FilterShapeButton filterShapeButtons[8];
    juce::TextButton linearPhaseButton { "Linear Phase" };
    juce::TextButton zeroLatencyButton { "Zero Latency" };
    juce::TextButton naturalPhaseButton { "Natural Phase" };
    juce::TextButton zoomResetButton { "1:1" };
    juce::TextButton zoomExpandButton { "Expand" };
    juce::ComboBox oversamplingBox, zoomBox, cutSlopeBox, firQualityBox;
    juce::Slider zoomSlider;
    bool zoomDragging = false;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> cutSlopeAttachment,
        oversamplingAttachment, firQualityAttachment;
    DisplayFilters displayFilters[qiv::numBands];
    ResponseCacheEntry responseCache[3][responseCacheSize];     // static curve, per route
    ResponseCacheEntry liveResponseCache[3][responseCacheSize]; // live curve, per route
    float liveBandGain[qiv::numBands] {};
    juce::Slider bandSliders[numBandSliders]; // Frequency, Gain, Q, Threshold, Range, Attack, Release
    juce::ComboBox typeBox;
    juce::ComboBox phaseBox;
    juce::TextButton themeButton { "Light / Dark" };
    juce::TextButton bypassButton { "Bypass" };
    juce::TextButton addBandButton { "+  Add band" };
    juce::TextButton removeBandButton { "Remove" };
    juce::TextButton bandBypassButton { "Band bypass" };
    juce::TextButton bandCloseButton { "x" };
    juce::TextButton routeButtons[3];
    juce::TextButton bandModeButtons[3];
    juce::TextButton routeFilterButtons[4];
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments[numBandSliders];
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> typeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> phaseAttachment;
    BandVisual bandVisuals[qiv::numBands];
    float meterLevels[2] { -60.0f, -60.0f }; // dB
    juce::Rectangle<float> plotArea, bandListArea, bandEditorArea, dynamicsArea, meterArea, sidechainArea;
    float uiScale = 1.0f;
    float contentHeight = 820.0f; // design units
    int selectedBand = 0;
    int routeFilter = 0; // 0 all bands, 1 Stereo, 2 Mid, 3 Side
    int hoveredBand = -1;
    int bandListScroll = 0;
    bool bandPanelOpen = false;
    float bandPanelAnim = 0.0f; // 0 closed .. 1 open
    bool dragging = false;
    bool rangeDrag = false;
    float rangeDragStartRange = 0.0f;
    float rangeDragStartY = 0.0f;
    double lastTickTime = 0.0; // ms of Time::getMillisecondCounterHiRes
    PaintThrottle paintThrottle;  // times every paint of the editor and its children
    bool repaintFrame = true;     // whether this tick's frame repaints (false: state update only)
    PaintCache paintCache;        // what paints reuse: the backdrop image and the curve shapes
    fastfill::LayeredFill traceLayers { true }; // the analyser traces' queue; kept for its storage
    LinePolygons traceFill;                      // one trace's fill, kept for its storage
    FrameRepaints frameRepaints { *this }; // repaints what a frame changed, nothing else
    BandPanelRecording bandPanelRecording; // the panel's cards, replayed while their settings stay

private:
    friend struct EditorTestAccess;

    /** Text last given to the preset menu's first item ("Default" or "Default*"); empty after a rebuild. */
    juce::String presetDefaultItemText;

    void bind();
    void importPresetDialog();
    void savePresetDialog();

    /** Builds the children's texts, items, IDs, tooltips and callbacks in stacking order. */
    void buildComponents();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
