#include "editor/StrokeOutline.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
/** The points of a path of straight lines in order, one polygon after another, with a marker
    where each starts and each closes. */
std::string describe (const juce::Path& path)
{
    std::string text;
    juce::Path::Iterator i (path);
    while (i.next())
    {
        if (i.elementType == juce::Path::Iterator::startNewSubPath)
            text += "M";
        else if (i.elementType == juce::Path::Iterator::lineTo)
            text += "L";
        else if (i.elementType == juce::Path::Iterator::closePath)
        {
            text += "Z\n";
            continue;
        }
        else
            text += "curve";
        text += juce::String (i.x1, 9).toStdString() + "," + juce::String (i.y1, 9).toStdString() + " ";
    }
    return text;
}
} // namespace

TEST (StrokeOutline, EveryPointIsThePointTheFrameworksMitredButtStrokeMakes)
{
    // Cases where the stroker takes its rarer branches: parallel lines (straight on, and turning
    // back on themselves), lines along an axis meeting lines along the other, lines too short to
    // have a direction, repeated points, a mitre too long to keep, and long random traces.
    struct Case
    {
        const char* name;
        std::vector<float> x, y;
    };
    std::vector<Case> cases = {
        { "two points", { 10.0f, 40.0f }, { 20.0f, 25.0f } },
        { "straight on", { 0.0f, 10.0f, 20.0f, 30.0f }, { 5.0f, 5.0f, 5.0f, 5.0f } },
        { "turning back", { 0.0f, 10.0f, 3.0f, 12.0f }, { 5.0f, 5.0f, 5.0f, 5.0f } },
        { "vertical and back", { 4.0f, 4.0f, 4.0f, 9.0f }, { 0.0f, 30.0f, 2.0f, 2.0f } },
        { "axes meeting", { 0.0f, 10.0f, 10.0f, 20.0f, 20.0f }, { 0.0f, 0.0f, 10.0f, 10.0f, 0.0f } },
        { "repeated points", { 0.0f, 5.0f, 5.0f, 5.0f, 9.0f, 9.0f }, { 0.0f, 3.0f, 3.0f, 3.0f, 1.0f, 1.0f } },
        { "tiny steps", { 0.0f, 0.001f, 0.002f, 0.004f, 6.0f, 6.003f }, { 0.0f, 0.002f, 0.001f, 0.0f, 2.0f, 2.0f } },
        { "sharp spike", { 0.0f, 2.14f, 4.28f, 6.42f }, { 100.0f, 100.0f, 0.0f, 100.0f } },
        { "last step tiny", { 0.0f, 8.0f, 8.0001f }, { 0.0f, 4.0f, 4.0f } },
    };
    juce::Random random (31);
    for (int trace = 0; trace < 12; ++trace)
    {
        Case c { "random trace", {}, {} };
        float level = random.nextFloat();
        for (int j = 0; j < 561; ++j)
        {
            level += (random.nextFloat() - 0.5f) * (random.nextInt (8) == 0 ? 0.6f : 0.05f);
            c.x.push_back (8.0f + (float) j / 560.0f * 1200.0f * (1.0f + 0.1f * (float) trace));
            c.y.push_back (792.0f - juce::jlimit (0.0f, 1.0f, level) * 750.0f);
        }
        cases.push_back (c);
    }

    StrokeOutline outline;
    LinePolygons polygons;
    for (const auto& c : cases)
        for (float thickness : { 3.5f, 1.35f, 1.0f, 12.0f })
        {
            SCOPED_TRACE (std::string (c.name) + ", thickness " + std::to_string (thickness));
            juce::Path line;
            for (size_t j = 0; j < c.x.size(); ++j)
                j == 0 ? line.startNewSubPath (c.x[j], c.y[j]) : line.lineTo (c.x[j], c.y[j]);
            juce::Path expected;
            juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
                .createStrokedPath (expected, line);
            polygons.clear();
            outline.append (c.x.data(), c.y.data(), (int) c.x.size(), thickness, polygons);
            EXPECT_EQ (describe (polygons.toPath()), describe (expected));
            EXPECT_EQ (polygons.getBounds(), expected.getBounds());
        }
}
