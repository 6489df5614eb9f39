#include "SpectrumAnalysis.h"
#include "dsp/SplitFft.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qiv
{
SpectrumAnalysis::SpectrumAnalysis() noexcept
{
    std::fill (&binDb[0][0], &binDb[0][0] + numTraces * maxBins, -120.0f);
    std::fill (std::begin (detectorHistory), std::end (detectorHistory), 0.0f);
    std::fill (std::begin (windowFrames), std::end (windowFrames), AnalyserFrame {});
    std::fill (std::begin (fftRe), std::end (fftRe), 0.0);
    std::fill (std::begin (fftIm), std::end (fftIm), 0.0);
    std::fill (std::begin (binPower), std::end (binPower), 0.0);
    std::fill (std::begin (window), std::end (window), 0.0);
    std::fill (&traceDb[0][0], &traceDb[0][0] + numTraces * displayPoints, -120.0f);
}

int SpectrumAnalysis::validFftSize (int requested) noexcept
{
    return (requested == 1024 || requested == 2048 || requested == 4096) ? requested : 2048;
}

float SpectrumAnalysis::tiltDbPerOctave (int tiltSetting) noexcept
{
    // The setting arrives from a host's state unchecked; the control offers 0 … 4.5 dB/oct.
    return 0.1f * static_cast<float> (std::clamp (tiltSetting, minTiltSetting, maxTiltSetting));
}

double SpectrumAnalysis::spreadOctaves (int widthSetting) noexcept
{
    if (widthSetting <= 0)
        return 0.0;
    return widthSetting == 1 ? 1.0 / 12.0 : 1.0 / 6.0;
}

void SpectrumAnalysis::setFftSize (int n) noexcept
{
    n = validFftSize (n);
    if (n == fftSize)
        return;
    fftSize = n;
    frameCount = 0;
    std::fill (&binDb[0][0], &binDb[0][0] + numTraces * maxBins, -120.0f);
}

void SpectrumAnalysis::collectFrame (const AnalyserFrame& frame, bool freeze, int speed) noexcept
{
    detectorHistory[detectorHistoryPos] = frame.sc[0];
    detectorHistoryPos = (detectorHistoryPos + 1) % historyLength;

    if (freeze)
    {
        frameCount = 0; // after Freeze the collection restarts from an empty window
        return;
    }

    windowFrames[frameCount++] = frame;
    if (frameCount >= fftSize)
    {
        computeSpectra (speed);
        const int hop = hopFor (fftSize);
        std::copy (windowFrames + hop, windowFrames + fftSize, windowFrames);
        frameCount = fftSize - hop;
    }
}

namespace
{
/** The frame's two channels of trace t: 0 Pre, 1 Post, 2 SC. */
using TraceChannels = float (AnalyserFrame::*)[2];
TraceChannels channelsOf (int t) noexcept
{
    return t == 0 ? &AnalyserFrame::pre : (t == 1 ? &AnalyserFrame::post : &AnalyserFrame::sc);
}
} // namespace

void SpectrumAnalysis::buildWindow() noexcept
{
    // Symmetric Hann window; its sum squared normalises a bin-centred sine to its power.
    const double twoPi = 6.283185307179586;
    const int n = fftSize;
    double sum = 0.0;
    for (int j = 0; j < n; ++j)
    {
        window[j] = 0.5 - 0.5 * std::cos (twoPi * j / (n - 1));
        sum += window[j];
    }
    windowNorm = sum * sum;
    windowSize = n;
}

void SpectrumAnalysis::computeSpectra (int speed) noexcept
{
    const int n = fftSize;
    int log2n = 0;
    while ((1 << log2n) < n)
        ++log2n;
    const double attack = speed == 0 ? 0.006 : (speed == 1 ? 0.015 : 0.035);
    const double release = speed == 0 ? 0.09 : (speed == 1 ? 0.2 : 0.4);
    const double step = static_cast<double> (hopFor (n)) / sampleRate;
    const double attackCoeff = std::exp (-step / attack);
    const double releaseCoeff = std::exp (-step / release);

    if (windowSize != n)
        buildWindow();
    const double norm = windowNorm;

    for (int t = 0; t < numTraces; ++t)
    {
        // The trace's two channels in one transform, the left as the real part and the right as
        // the imaginary: with Z = X + iY of real X and Y, |X[k]|^2 + |Y[k]|^2 is
        // (|Z[k]|^2 + |Z[n-k]|^2) / 2, the channels' summed power at half the cost.
        const auto channels = channelsOf (t);
        for (int j = 0; j < n; ++j)
        {
            const auto& pair = windowFrames[j].*channels;
            const int at = splitFftInputIndex (j, log2n);
            fftRe[at] = window[j] * pair[0];
            fftIm[at] = window[j] * pair[1];
        }
        splitFftForward (fftRe, fftIm, log2n);
        auto power = [this] (int k) { return fftRe[k] * fftRe[k] + fftIm[k] * fftIm[k]; };
        binPower[0] = 0.5 * power (0);
        for (int k = 1; k <= n / 2; ++k)
            binPower[k] = 0.25 * (power (k) + power (n - k));

        for (int k = 0; k <= n / 2; ++k)
        {
            // One-sided spectrum: every bin but DC and Nyquist carries its mirror image too.
            const double g = (k == 0 || k == n / 2) ? 1.0 : 4.0;
            const double p = binPower[k] * g / norm;
            const float level = static_cast<float> (10.0 * std::log10 (std::max (p, 1e-16)));
            const float m = binDb[t][k];
            const double a = m < level ? attackCoeff : releaseCoeff;
            binDb[t][k] = m + static_cast<float> (1.0 - a) * (level - m);
        }
    }
}

void SpectrumAnalysis::buildBinReadings (double displaySampleRate, double spread) noexcept
{
    const int n = fftSize;
    const int half = n / 2;
    const double nyquist = displaySampleRate * 0.5;
    const int kMax = spread > 0.0 ? 4 : 0;

    // Spread positions by rising taper: 0, -1, 1, -2, 2 …
    int order[spreadPositions] { 0 };
    int count = 1;
    for (int step = 1; step <= kMax; ++step)
    {
        order[count++] = -step;
        order[count++] = step;
    }
    highestBinRead = 0;

    for (int j = 0; j < displayPoints; ++j)
    {
        const double f = 20.0 * std::pow (1000.0, j / 560.0);
        for (int p = 0; p < count; ++p)
        {
            const int k = order[p];
            auto& r = binReadings[j][p];
            const double h = k / 4.0;
            const double fm = std::pow (2.0, h * spread) * f;
            r.taperDb = 12.0 * h * h;
            r.taperGain = std::pow (10.0, -r.taperDb / 10.0);
            if (fm >= nyquist)
            {
                r.nextBin = -1;
                continue;
            }
            const double o = fm * n / displaySampleRate;
            r.bin = std::clamp (static_cast<int> (o), 0, half);
            r.fraction = o - r.bin;
            r.nextBin = std::min (r.bin + 1, half);
            highestBinRead = std::max (highestBinRead, r.nextBin);
        }
    }
    readingsCount = count;
    readingsFftSize = n;
    readingsSampleRate = displaySampleRate;
    readingsSpread = spread;
}

void SpectrumAnalysis::computeDisplayTargets (double displaySampleRate, double spread) noexcept
{
    const int n = fftSize;
    if (readingsFftSize != n || readingsSampleRate != displaySampleRate || readingsSpread != spread)
        buildBinReadings (displaySampleRate, spread);

    for (int t = 0; t < numTraces; ++t)
        for (int i = 0; i <= highestBinRead; ++i)
            binLinear[t][i] = std::pow (10.0, binDb[t][i] / 10.0);

    // The largest candidate's power with its taper applied, a bound no other candidate can beat
    // without being louder by it. One that falls short of it by more than any rounding of the
    // logarithms could make up (a part in 10^9, some 4e-9 dB) cannot be the largest: its
    // logarithm is not worked out, and the targets are exactly what working out every one gives.
    constexpr double clearlyBelow = 1.0 - 1.0e-9;
    double target[numTraces], bound[numTraces];
    for (int j = 0; j < displayPoints; ++j)
    {
        std::fill (std::begin (target), std::end (target), static_cast<double> (floorDb));
        std::fill (std::begin (bound), std::end (bound), 1e-16); // the floor's power
        for (int k = 0; k < readingsCount; ++k)
        {
            const auto& r = binReadings[j][k];
            if (r.nextBin < 0)
                continue;
            for (int t = 0; t < numTraces; ++t)
            {
                const double v = binLinear[t][r.bin] * (1.0 - r.fraction) + binLinear[t][r.nextBin] * r.fraction;
                const double tapered = v * r.taperGain;
                if (tapered < bound[t] * clearlyBelow)
                    continue;
                bound[t] = std::max (bound[t], tapered);
                // Spread positions are tapered: 12 dB down at the edge, 3 dB halfway.
                const double candidate = 10.0 * std::log10 (std::max (v, 1e-16)) - r.taperDb;
                target[t] = std::max (target[t], candidate);
            }
        }
        for (int t = 0; t < numTraces; ++t)
            displayTarget[t][j] = static_cast<float> (target[t]);
    }

    std::copy (&binDb[0][0], &binDb[0][0] + numTraces * maxBins, &targetsBinDb[0][0]);
    targetsFftSize = n;
    targetsSampleRate = displaySampleRate;
    targetsSpread = spread;
}

void SpectrumAnalysis::smoothDisplay (double dt, double displaySampleRate, double spread) noexcept
{
    // The targets follow from the spectra alone: worked out again only when those (or the
    // mapping) changed, which at rest they never do.
    const bool targetsCurrent = targetsFftSize == fftSize && targetsSampleRate == displaySampleRate
                                && targetsSpread == spread
                                && std::equal (&binDb[0][0], &binDb[0][0] + numTraces * maxBins, &targetsBinDb[0][0]);
    if (! targetsCurrent)
        computeDisplayTargets (displaySampleRate, spread);

    const float riseA = static_cast<float> (1.0 - std::exp (-55.0 * dt));
    const float fallA = static_cast<float> (1.0 - std::exp (-12.0 * dt));
    for (int j = 0; j < displayPoints; ++j)
        for (int t = 0; t < numTraces; ++t)
        {
            float& shown = traceDb[t][j];
            const float tgt = displayTarget[t][j];
            shown += (tgt > shown ? riseA : fallA) * (tgt - shown);
        }
}
} // namespace qiv
