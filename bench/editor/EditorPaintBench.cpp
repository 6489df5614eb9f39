// Paint cost of the editor (processor time of the painting thread), whole and per painter, at
// 100 % and 150 % zoom in both themes with the band panel open over several bands, painting
// into an opaque image as the window does on a 24-bit display. Prints median milliseconds per
// paint; then the cost of a resting tick, and of ticks with analyser frames arriving at 48 kHz
// with the areas they repaint (the editor's frame update and paint only: making and pushing the
// frames stands for the audio thread and is not counted).
// Not run by CI. With "--snapshots <folder>" it only writes one PNG per configuration, so
// that two builds can be compared pixel by pixel; with "--profile" it only paints the whole
// editor a hundred times (dark, 150 %), for a profiler such as callgrind; with "--analyser [zoom]
// [closed]" it only times the ticks with analyser frames (light, 100 %, panel open by default); with
// "--whole [zoom]" it only times whole paints (150 % by default) in both themes; with "--traces
// [zoom]" only the analyser traces.

#include "editor/Editor.h"
#include "processor/Processor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace
{
constexpr int repeats = 40;

/** This thread's processor time: what a core spends on the work, whatever else the machine
    runs meanwhile (other programs only slow it through the caches they share). */
struct CpuClock
{
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<CpuClock>;

    static time_point now() noexcept
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point (duration ((long long) t.tv_sec * 1000000000LL + t.tv_nsec));
    }
};

double medianMs (const std::function<void()>& work)
{
    work(); // warm caches and animation records
    std::vector<double> ms;
    for (int i = 0; i < repeats; ++i)
    {
        const auto start = CpuClock::now();
        work();
        ms.push_back (std::chrono::duration<double, std::milli> (CpuClock::now() - start).count());
    }
    std::nth_element (ms.begin(), ms.begin() + repeats / 2, ms.end());
    return ms[(size_t) repeats / 2];
}

void setParam (Processor& p, const juce::String& id, float plainValue)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

/** Six bands of mixed types and routes; band 2 dynamic and selected. */
void setUpBands (Processor& p)
{
    struct Band { int index, type, route; float freq, gain; };
    const Band bands[] = { { 0, 3, 0, 40.0f, 0.0f },    { 1, 1, 0, 120.0f, 3.0f }, { 2, 0, 0, 900.0f, -4.0f },
                           { 3, 0, 1, 2500.0f, 2.5f },  { 4, 2, 2, 8000.0f, 4.0f }, { 5, 4, 0, 16000.0f, 0.0f } };
    for (const auto& b : bands)
    {
        setParam (p, bandParameterId (b.index, "enabled"), 1.0f);
        setParam (p, bandParameterId (b.index, "type"), (float) b.type);
        setParam (p, bandParameterId (b.index, "route"), (float) b.route);
        setParam (p, bandParameterId (b.index, "freq"), b.freq);
        setParam (p, bandParameterId (b.index, "gain"), b.gain);
    }
    setParam (p, bandParameterId (2, "dynamic"), 1.0f);
}

/** Fills the analyser with a deterministic signal so that the traces have shape. */
void feedAnalyser (Editor& e, Processor& p)
{
    for (int tick = 0; tick < 150; ++tick)
    {
        for (int i = 0; i < 800; ++i)
        {
            const float t = (float) (tick * 800 + i);
            qiv::AnalyserFrame f;
            f.pre[0] = f.pre[1] = 0.3f * std::sin (0.031f * t) + 0.1f * std::sin (0.57f * t);
            f.post[0] = f.post[1] = 0.2f * std::sin (0.031f * t) + 0.15f * std::sin (0.9f * t);
            f.sc[0] = f.sc[1] = 0.1f * std::sin (0.2f * t);
            p.engine.analyser.push (f);
        }
        e.advanceFrame (1.0 / 60.0);
    }
}

struct Setup
{
    std::unique_ptr<Processor> processor;
    std::unique_ptr<Editor> editor;
};

Setup makeEditor (bool dark, bool settingsOpen)
{
    Setup s;
    s.processor = std::make_unique<Processor>();
    s.processor->uiDarkTheme = dark;
    setUpBands (*s.processor);
    s.editor = std::make_unique<Editor> (*s.processor);
    auto& e = *s.editor;
    e.selectBand (2);
    e.settingsOpen = settingsOpen;
    feedAnalyser (e, *s.processor);
    return s;
}

/** A graphics context that paints in the editor's pixels, as the window's peer does. */
void timePainters (Editor& e, const char* label)
{
    const int w = e.getWidth(), h = e.getHeight();
    // The window's own image on a 24-bit display is opaque RGB.
    juce::Image image (juce::Image::RGB, w, h, true);
    const auto scale = juce::AffineTransform::scale (e.uiScale);

    auto inEditor = [&] (const std::function<void (juce::Graphics&)>& paint)
    {
        return medianMs ([&]
        {
            juce::Graphics g (image);
            g.addTransform (scale);
            paint (g);
        });
    };

    const double whole = medianMs ([&]
    {
        juce::Graphics g (image);
        e.paintEntireComponent (g, true);
    });
    const double snapshot = medianMs ([&] { e.createComponentSnapshot (e.getLocalBounds()); });
    const double own = medianMs ([&]
    {
        juce::Graphics g (image);
        e.paint (g);
    });
    const double display = inEditor ([&] (juce::Graphics& g) { e.paintDisplay (g); });
    const double meters = inEditor ([&] (juce::Graphics& g) { e.paintMeters (g); });
    const double header = inEditor ([&] (juce::Graphics& g) { e.paintHeader (g); });
    const double bandList = inEditor ([&] (juce::Graphics& g) { e.paintBandList (g); });
    const double bandEditor = inEditor ([&] (juce::Graphics& g) { e.paintBandEditor (g); });

    // Children as the framework paints them: at their place, through their scale transform.
    std::map<std::string, double> childMs;
    double children = 0.0;
    for (auto* child : e.getChildren())
    {
        if (! child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
            continue;
        const double ms = medianMs ([&]
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::translation (child->getPosition().toFloat())
                                .followedBy (child->getTransform()));
            g.reduceClipRegion (child->getLocalBounds());
            child->paintEntireComponent (g, true);
        });
        std::string kind = "other";
        if (dynamic_cast<juce::Slider*> (child) != nullptr)
            kind = static_cast<juce::Slider*> (child)->isRotary() ? "rotary sliders" : "linear sliders";
        else if (dynamic_cast<juce::Button*> (child) != nullptr)
            kind = "buttons";
        else if (dynamic_cast<juce::ComboBox*> (child) != nullptr)
            kind = "combo boxes";
        else if (child == &e.sidechainPanel)
            kind = "sidechain panel";
        else if (child == &e.analyserControls)
            kind = "analyser controls";
        childMs[kind] += ms;
        children += ms;
    }

    std::printf ("%-22s whole %6.2f  snapshot %6.2f  editor paint %6.2f  children %6.2f\n", label, whole, snapshot, own,
                 children);
    std::printf ("    display %5.2f  meters %5.2f  header %5.2f  band list %5.2f  band editor %5.2f  (the rest of the"
                 " editor paint is the window gradient)\n",
                 display, meters, header, bandList, bandEditor);
    std::printf ("   ");
    for (const auto& [kind, ms] : childMs)
        std::printf (" %s %.2f ", kind.c_str(), ms);
    std::printf ("\n");
}

/** The cost of running with the analyser: frames at 48 kHz (800 per 60 Hz tick) of a changing
    signal, each tick's frame update, then a paint of just the areas it asked for, as the
    window paints them. Prints the median milliseconds per tick and the share of one core at 60
    ticks a second. Only the editor's work is timed: making and pushing the frames stands for
    the audio thread, which runs elsewhere. */
void timeAnalyserRunning (Editor& e, Processor& p, const char* label)
{
    juce::RectangleList<int> asked;
    std::vector<double> tickMs, updateMs, paintMs, areaShare;
    e.frameRepaints.areasAskedFor = &asked;
    juce::Image image (juce::Image::RGB, e.getWidth(), e.getHeight(), true);
    int clock = 0;
    auto tick = [&]
    {
        for (int i = 0; i < 800; ++i, ++clock)
        {
            const float t = (float) clock;
            // A tone that glides and a second that pulses, so the spectra keep changing.
            const float glide = 0.02f + 0.015f * std::sin (0.00002f * t);
            const float pulse = 0.5f + 0.5f * std::sin (0.0003f * t);
            qiv::AnalyserFrame f;
            f.pre[0] = f.pre[1] = 0.3f * std::sin (glide * t) + 0.1f * pulse * std::sin (0.57f * t);
            f.post[0] = f.post[1] = 0.2f * std::sin (glide * t) + 0.15f * pulse * std::sin (0.9f * t);
            f.sc[0] = f.sc[1] = 0.1f * std::sin (0.2f * t);
            p.engine.analyser.push (f);
        }
        p.engine.meters.inputPeak[0] = p.engine.meters.inputPeak[1] = 0.2f + 0.1f * std::sin (0.001f * (float) clock);
        asked.clear();
        const auto start = CpuClock::now();
        e.advanceFrame (1.0 / 60.0);
        const auto updated = CpuClock::now();
        if (! asked.isEmpty())
        {
            juce::Graphics g (image);
            g.reduceClipRegion (asked);
            e.paintEntireComponent (g, true);
        }
        const auto painted = CpuClock::now();
        updateMs.push_back (std::chrono::duration<double, std::milli> (updated - start).count());
        paintMs.push_back (std::chrono::duration<double, std::milli> (painted - updated).count());
        tickMs.push_back (std::chrono::duration<double, std::milli> (painted - start).count());
        asked.clipTo (e.getLocalBounds());
        double area = 0.0; // the list holds no overlapping rectangles
        for (const auto& r : asked)
            area += (double) r.getWidth() * r.getHeight();
        areaShare.push_back (area / ((double) e.getWidth() * e.getHeight()));
    };
    for (int i = 0; i < 60; ++i)
        tick(); // the display comes up to speed
    tickMs.clear();
    updateMs.clear();
    paintMs.clear();
    areaShare.clear();
    for (int i = 0; i < 4 * repeats; ++i)
        tick();
    auto median = [] (std::vector<double> v)
    {
        std::nth_element (v.begin(), v.begin() + (std::ptrdiff_t) v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double ms = median (tickMs);
    std::printf ("%-34s analyser running: %.2f ms per tick of the editor's update and paint (update %.2f, paint %.2f"
                 " within %.0f %% of the window; the frames' making not counted), %.1f %% of one core at 60 ticks/s\n",
                 label, ms, median (updateMs), median (paintMs), 100.0 * median (areaShare), ms * 60.0 / 10.0);
    e.frameRepaints.areasAskedFor = nullptr;
}

/** A tick with nothing changing: the frame update alone. */
void timeRestingTick (Editor& e, const char* label)
{
    for (int i = 0; i < 600; ++i)
        e.advanceFrame (1.0 / 60.0);
    const double ms = medianMs ([&] { e.advanceFrame (1.0 / 60.0); });
    std::printf ("%-22s resting tick: %.3f ms, repaint requests %d\n", label, ms, e.frameRepaints.requestsOfLastFrame());
}

void writeSnapshots (const juce::File& folder)
{
    folder.createDirectory();
    for (bool dark : { false, true })
        for (bool settings : { false, true })
        {
            auto s = makeEditor (dark, settings);
            for (int zoom : { 75, 87, 100, 113, 150 })
            {
                s.editor->setZoomPercent (zoom);
                const auto name = juce::String (dark ? "dark" : "light") + (settings ? "-settings-" : "-") + juce::String (zoom);
                auto file = folder.getChildFile (name + ".png");
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat().writeImageToStream (s.editor->createComponentSnapshot (s.editor->getLocalBounds()), out);
            }
        }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 3 && juce::String (argv[1]) == "--snapshots")
    {
        writeSnapshots (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        return 0;
    }

    if (argc == 2 && juce::String (argv[1]) == "--profile")
    {
        // Whole paints only (a hundred, into the window's opaque pixel format), for a profiler: dark theme, 150 %.
        auto s = makeEditor (true, false);
        s.editor->setZoomPercent (150);
        juce::Image image (juce::Image::RGB, s.editor->getWidth(), s.editor->getHeight(), true);
        for (int i = 0; i < 100; ++i)
        {
            juce::Graphics g (image);
            s.editor->paintEntireComponent (g, true);
        }
        return 0;
    }

    if (argc >= 2 && juce::String (argv[1]) == "--whole")
    {
        // Only whole paints of the editor (panel open, both themes) at 150 % or the zoom given:
        // the median of many, to compare two builds quickly on a busy machine.
        const int zoom = argc >= 3 ? juce::String (argv[2]).getIntValue() : 150;
        for (bool dark : { false, true })
        {
            auto s = makeEditor (dark, false);
            s.editor->setZoomPercent (zoom);
            juce::Image image (juce::Image::RGB, s.editor->getWidth(), s.editor->getHeight(), true);
            std::vector<double> ms;
            for (int i = 0; i < 200; ++i)
            {
                const auto start = CpuClock::now();
                juce::Graphics g (image);
                s.editor->paintEntireComponent (g, true);
                ms.push_back (std::chrono::duration<double, std::milli> (CpuClock::now() - start).count());
            }
            std::nth_element (ms.begin(), ms.begin() + 100, ms.end());
            std::printf ("%s %d %%: whole paint %.2f ms (median of 200)\n", dark ? "dark" : "light", zoom, ms[100]);
        }
        return 0;
    }

    if (argc >= 2 && juce::String (argv[1]) == "--traces")
    {
        // Only the analyser traces over the whole plot (light, 100 % or the zoom given), as the
        // backdrop draws them when they all moved: the median of many.
        auto s = makeEditor (false, false);
        auto& e = *s.editor;
        e.setZoomPercent (argc >= 3 ? juce::String (argv[2]).getIntValue() : 100);
        juce::Image image (juce::Image::RGB, e.getWidth(), e.getHeight(), true);
        const double ms = medianMs ([&]
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (e.uiScale));
            g.reduceClipRegion (e.plotArea.toNearestInt());
            e.paintAnalyserTraces (g);
        });
        std::printf ("analyser traces over the whole plot: %.3f ms\n", ms);
        return 0;
    }

    if (argc >= 2 && juce::String (argv[1]) == "--analyser")
    {
        // Only the ticks with analyser frames, light theme, at 100 % (or the zoom given) with the
        // panel open (or "closed"): for a profiler, or to compare two builds quickly.
        auto s = makeEditor (false, false);
        const int zoom = argc >= 3 ? juce::String (argv[2]).getIntValue() : 100;
        const bool closed = argc >= 4 && juce::String (argv[3]) == "closed";
        s.editor->setZoomPercent (zoom);
        if (closed)
        {
            s.editor->bandPanelOpen = false;
            for (int i = 0; i < 60; ++i)
                s.editor->advanceFrame (1.0 / 60.0);
        }
        const auto label = "light " + juce::String (zoom) + " %" + (closed ? ", panel closed" : ", panel open");
        timeAnalyserRunning (*s.editor, *s.processor, label.toRawUTF8());
        return 0;
    }

    std::printf ("Editor paint, median of %d, milliseconds\n", repeats);
    for (bool dark : { false, true })
    {
        auto s = makeEditor (dark, false);
        for (int zoom : { 100, 150 })
        {
            s.editor->setZoomPercent (zoom);
            const auto label = juce::String (dark ? "dark " : "light ") + juce::String (zoom) + " %";
            timePainters (*s.editor, label.toRawUTF8());
            timeRestingTick (*s.editor, label.toRawUTF8());
            timeAnalyserRunning (*s.editor, *s.processor, (label + ", panel open").toRawUTF8());
            s.editor->bandPanelOpen = false;
            for (int i = 0; i < 60; ++i)
                s.editor->advanceFrame (1.0 / 60.0);
            timeAnalyserRunning (*s.editor, *s.processor, (label + ", panel closed").toRawUTF8());
            s.editor->selectBand (2);
            for (int i = 0; i < 60; ++i)
                s.editor->advanceFrame (1.0 / 60.0);
        }
    }
    return 0;
}
