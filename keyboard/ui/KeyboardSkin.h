#pragma once

// The control program's images: the two keyboard pictures (645 x 134) and the settings
// page's buttons, "Default Values" (101 x 29) and "Send to Keyboard" (117 x 29), each in
// three states. Decoded once through JUCE's image cache and shared. Message thread.

#include <juce_graphics/juce_graphics.h>

namespace KeyboardSkin
{
enum class ButtonState
{
    normal,
    over,
    pressed
};

static constexpr int pictureWidth = 645;
static constexpr int pictureHeight = 134;
static constexpr int resetButtonWidth = 101;
static constexpr int sendButtonWidth = 117;
static constexpr int buttonHeight = 29;

juce::Image firstModelPicture();
juce::Image secondModelPicture();
juce::Image resetButton(ButtonState state);
juce::Image sendButton(ButtonState state);
} // namespace KeyboardSkin
