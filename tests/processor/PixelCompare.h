#pragma once

#include <juce_graphics/juce_graphics.h>
#include <cstring>
#include <string>

/** Images for tests that demand the same pixels, byte for byte. */
namespace pixelcompare
{
/** An image of varied colours, so that every blend sees many different destination values. */
inline juce::Image noisyImage (juce::Image::PixelFormat format, int w, int h, int seed = 7)
{
    juce::Image image (format, w, h, true);
    juce::Random random (seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                  (juce::uint8) random.nextInt (256),
                                                  (juce::uint8) (format == juce::Image::ARGB ? random.nextInt (256) : 255)));
    return image;
}

/** First pixel at which two images of one size differ, as text; empty when they are identical. */
inline std::string firstDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (std::memcmp (da.getPixelPointer (x, y), db.getPixelPointer (x, y), (size_t) da.pixelStride) != 0)
                return "pixel " + std::to_string (x) + ", " + std::to_string (y) + ": "
                       + a.getPixelAt (x, y).toDisplayString (true).toStdString() + " instead of "
                       + b.getPixelAt (x, y).toDisplayString (true).toStdString();
    return {};
}
} // namespace pixelcompare
