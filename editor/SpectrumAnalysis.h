#pragma once

#include "dsp/AnalyserRing.h"

namespace qiv
{
/** The editor's analyser state: per-bin dB spectra of the Pre, Post and SC traces,
    the collected analysis window, the display traces and the detector history.
    Every buffer is sized for the largest transform, so nothing allocates after construction. */
struct SpectrumAnalysis
{
    static constexpr int maxFftSize = 4096;
    static constexpr int maxBins = maxFftSize / 2 + 1;
    static constexpr int numTraces = 3;          // 0 Pre, 1 Post, 2 SC
    static constexpr int displayPoints = 561;    // log-spaced 20 Hz … 20 kHz
    static constexpr int historyLength = 128;
    static constexpr float floorDb = -160.0f;

    SpectrumAnalysis() noexcept;

    /** 1024, 2048 or 4096; anything else analyses at 2048. */
    static int validFftSize (int requested) noexcept;
    /** Samples between two analyses: a quarter window, at most 512. */
    static int hopFor (int n) noexcept { return n / 4 < 512 ? n / 4 : 512; }

    /** The display tilt in dB per octave for a tilt setting in tenths of a dB per octave,
        held to the 0 … 4.5 dB/oct its control offers whatever a restored state says. */
    static float tiltDbPerOctave (int tiltSetting) noexcept;
    static constexpr int minTiltSetting = 0;
    static constexpr int maxTiltSetting = 45;

    /** Peak spreading either side of a display point, in octaves: Native 0, Wide 1/12, Extra 1/6. */
    static double spreadOctaves (int widthSetting) noexcept;

    /** Switches the transform size; a change discards the window and resets the spectra. */
    void setFftSize (int n) noexcept;

    /** One drained frame: feeds the detector history, and unless frozen the analysis window,
        running an analysis each time the window fills. */
    void collectFrame (const AnalyserFrame& frame, bool freeze, int speed) noexcept;

    /** Hann-windowed spectra of the first fftSize collected frames into binDb,
        with attack/release ballistics of speed 0 Fast, 1 Medium, other Slow. */
    void computeSpectra (int speed) noexcept;

    /** Maps binDb onto the display points, spread by spreadOctaves either side,
        and eases traceDb toward them (55/s rising, 12/s falling). */
    void smoothDisplay (double dt, double displaySampleRate, double spreadOctaves) noexcept;

    float binDb[numTraces][maxBins];
    float detectorHistory[historyLength];
    int detectorHistoryPos = 0;
    int fftSize = 2048;
    AnalyserFrame windowFrames[maxFftSize];
    double fftRe[maxFftSize], fftIm[maxFftSize]; // a transform's real and imaginary parts
    double binPower[maxBins];
    int frameCount = 0;
    double sampleRate = 48000.0;
    float traceDb[numTraces][displayPoints];

private:
    /** Where binDb puts each display point (displayTarget), for the mapping given. */
    void computeDisplayTargets (double displaySampleRate, double spreadOctaves) noexcept;

    // The display targets and what they were worked out from.
    float displayTarget[numTraces][displayPoints] {};
    float targetsBinDb[numTraces][maxBins] {};
    double binLinear[numTraces][maxBins] {};
    int targetsFftSize = 0;
    double targetsSampleRate = 0.0, targetsSpread = -1.0;

    /** Where each display point reads the spectra: for every spread position, the two bins it
        lies between, how far along, and its taper, in order of rising taper (the least tapered,
        read first, rules most others out). They depend only on the transform size, the rate and
        the spread, so they are worked out once for those. */
    struct BinReading
    {
        int bin = 0, nextBin = 0; // nextBin < 0: the position lies at or above Nyquist
        double fraction = 0.0, taperDb = 0.0, taperGain = 1.0; // the taper in dB, and as a power ratio
    };
    static constexpr int spreadPositions = 9;
    void buildBinReadings (double displaySampleRate, double spreadOctaves) noexcept;
    BinReading binReadings[displayPoints][spreadPositions];
    int readingsFftSize = 0, readingsCount = 0, highestBinRead = 0;
    double readingsSampleRate = 0.0, readingsSpread = -1.0;

    /** The symmetric Hann window of the current size, and its sum squared; built on a size change. */
    void buildWindow() noexcept;
    double window[maxFftSize];
    double windowNorm = 1.0;
    int windowSize = 0;
};
} // namespace qiv
