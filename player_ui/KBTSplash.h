#pragma once

// The small window shown when a Tactora keyboard connects: the keyboard's picture in a
// dark olive tone on a pale, slightly translucent ground. It shows for at least two
// seconds, goes on a click, and deletes itself.

#include <juce_gui_extra/juce_gui_extra.h>

class KBTSplash : public juce::SplashScreen
{
public:
    static constexpr int imageWidth = 500;
    static constexpr int imageHeight = 140;
    static constexpr int minimumDisplayMs = 2000;

    KBTSplash();

    // The image stays in JUCE's image cache; it is not owned here.
    void showImage(const juce::Image& image);

    void paint(juce::Graphics& g) override;

    // The keyboard picture (500 x 140 with an alpha channel), drawn once and kept in the
    // image cache.
    static juce::Image keyboardImage();

private:
    juce::Colour background{juce::Colour::fromRGB(196, 197, 157)};
    juce::Colour imageColour{juce::Colour::fromRGB(43, 43, 35)};
    juce::Image image;
};
