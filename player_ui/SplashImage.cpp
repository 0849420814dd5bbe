#include "player_ui/SplashImage.h"

#include <cmath>

namespace SplashImage
{
namespace
{
// The image cache's key for the drawn splash (any constant no other image uses).
constexpr juce::int64 kCacheHash = 0x5741'5650'5350'4c48LL;

constexpr float kCornerRadius = 18.0f;

void drawWaves(juce::Graphics& g, juce::Rectangle<float> area)
{
    // Three detuned sine traces across the panel, the product's namesake.
    const float mid = area.getCentreY();
    for (int wave = 0; wave < 3; ++wave)
    {
        juce::Path path;
        const float amplitude = area.getHeight() * (0.30f - 0.08f * wave);
        const float cycles = 2.0f + 0.75f * wave;
        for (int x = 0; x <= static_cast<int>(area.getWidth()); x += 2)
        {
            const float t = static_cast<float>(x) / area.getWidth();
            const float envelope = std::sin(t * juce::MathConstants<float>::pi);
            const float y = mid - amplitude * envelope *
                                      std::sin(t * cycles * juce::MathConstants<float>::twoPi +
                                               0.8f * static_cast<float>(wave));
            if (x == 0)
                path.startNewSubPath(area.getX() + static_cast<float>(x), y);
            else
                path.lineTo(area.getX() + static_cast<float>(x), y);
        }
        g.setColour(juce::Colour(0xff7fdcff).withAlpha(0.55f - 0.15f * wave));
        g.strokePath(path, juce::PathStrokeType(2.0f - 0.4f * wave));
    }
}
} // namespace

juce::Image draw()
{
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    juce::Graphics g(image);
    const auto bounds = image.getBounds().toFloat().reduced(1.0f);

    // Body: a dark panel with rounded (transparent) corners.
    juce::ColourGradient body(juce::Colour(0xff1d2a44), 0.0f, 0.0f, juce::Colour(0xff070a12), 0.0f,
                              static_cast<float>(kHeight), false);
    g.setGradientFill(body);
    g.fillRoundedRectangle(bounds, kCornerRadius);
    g.setColour(juce::Colour(0xff5a7fb0));
    g.drawRoundedRectangle(bounds, kCornerRadius, 1.5f);

    drawWaves(g, {24.0f, 26.0f, static_cast<float>(kWidth) - 48.0f, 92.0f});

    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(44.0f, juce::Font::bold));
    g.drawText("WAVORIUM", juce::Rectangle<int>(24, 112, kWidth - 48, 50),
               juce::Justification::centredLeft, false);
    g.setColour(juce::Colour(0xffa9bfdc));
    g.setFont(juce::Font(15.0f, juce::Font::plain));
    g.drawText("Velmora", juce::Rectangle<int>(26, 160, 200, 20), juce::Justification::centredLeft,
               false);

    // A light strip under the status line, which is drawn in black.
    g.setColour(juce::Colour(0xffd8e2ef));
    g.fillRoundedRectangle(juce::Rectangle<float>(246.0f, 172.0f, 216.0f, 25.0f), 5.0f);

    g.setColour(juce::Colour(0xff6f84a3));
    g.setFont(juce::Font(11.0f, juce::Font::plain));
    g.drawText("Solvane  HL-70  Brex  Dovrel  Meridan-6", juce::Rectangle<int>(26, 226, 420, 18),
               juce::Justification::centredLeft, false);
    return image;
}

juce::Image get()
{
    auto image = juce::ImageCache::getFromHashCode(kCacheHash);
    if (image.isNull())
    {
        image = draw();
        juce::ImageCache::addImageToCache(image, kCacheHash);
    }
    return image;
}
} // namespace SplashImage
