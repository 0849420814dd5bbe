/*
 * Shows a picture in a splash window that sizes, centres and later deletes itself. showImage takes
 * the picture and starts the delay; paint uses the picture only as a mask, so its alpha counts and
 * its own colours do not. keyboardImage draws such a mask in code and finds it again in the image
 * cache by a fixed hash.
 */
#include "player_ui/KBTSplash.h"

namespace
{
constexpr juce::int64 keyboardImageHash = 0x546378424b425453; // "TcxBKBTS"
}

KBTSplash::KBTSplash()
    : juce::SplashScreen("", imageWidth, imageHeight, false)
{
}

void KBTSplash::showImage(const juce::Image& newImage)
{
    image = newImage;
    // An invalid image leaves the window at its present size, and paint then shows just the
    // ground.
    if (image.isValid())
        setSize(image.getWidth(), image.getHeight());
    centreWithSize(getWidth(), getHeight());
    repaint();
    // The object must come from new, since the base class deletes it.
    deleteAfterDelay(juce::RelativeTime::milliseconds(minimumDisplayMs), true);
}

void KBTSplash::paint(juce::Graphics& g)
{
    g.fillAll(background.withAlpha(0.9f));
    if (image.isValid())
    {
        g.setColour(imageColour);
        g.drawImage(image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit,
                    true);
    }
}

juce::Image KBTSplash::keyboardImage()
{
    auto cached = juce::ImageCache::getFromHashCode(keyboardImageHash);
    if (cached.isValid())
        return cached;

    // A keyboard in outline: the case, a row of knobs and sliders, the keys.
    juce::Image picture(juce::Image::ARGB, imageWidth, imageHeight, true);
    {
        // The inner scope ends the drawing before the picture is cached and returned.
        juce::Graphics g(picture);
        g.setColour(juce::Colours::white);
        g.drawRoundedRectangle(6.0f, 6.0f, imageWidth - 12.0f, imageHeight - 12.0f, 8.0f, 3.0f);
        for (int k = 0; k < 10; ++k)
            g.drawEllipse(24.0f + static_cast<float>(k) * 26.0f, 18.0f, 16.0f, 16.0f, 2.0f);
        for (int s = 0; s < 4; ++s)
            g.fillRect(300 + s * 22, 16, 4, 24);
        g.drawText("TACTORA", juce::Rectangle<int>(390, 14, 96, 24),
                   juce::Justification::centredRight);
        const float keyTop = 52.0f, keyHeight = 76.0f, keyWidth = 488.0f / 29.0f;
        for (int w = 0; w < 29; ++w)
            g.drawRect(juce::Rectangle<float>(6.0f + static_cast<float>(w) * keyWidth, keyTop,
                                              keyWidth, keyHeight),
                       1.5f);
        static constexpr bool hasBlackAfter[7] = {true, true, false, true, true, true, false};
        // 29 white keys have 28 gaps; in each group of seven, gaps 2 and 6 get no black key. A
        // black key is centred on its gap, 0.3 of a key to either side.
        for (int w = 0; w < 28; ++w)
            if (hasBlackAfter[w % 7])
                g.fillRect(juce::Rectangle<float>(6.0f + static_cast<float>(w + 1) * keyWidth -
                                                      keyWidth * 0.3f,
                                                  keyTop, keyWidth * 0.6f, keyHeight * 0.6f));
    }
    juce::ImageCache::addImageToCache(picture, keyboardImageHash);
    return picture;
}
