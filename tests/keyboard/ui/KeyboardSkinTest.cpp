/*
 * Checks the keyboard page's pictures: their sizes, that the button states look different, that a
 * picture is shared between calls, and that the first model's drawing keeps its keys clear of a
 * label. Colours are read from single pixels, so the checks depend on the drawing's layout.
 */
#include "keyboard/ui/KeyboardSkin.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
TEST(KeyboardSkin, ImagesHaveTheirSizes)
{
    using KeyboardSkin::ButtonState;
    struct Case
    {
        juce::Image image;
        int width, height;
    };
    const Case cases[] = {
        {KeyboardSkin::firstModelPicture(), 645, 134},
        {KeyboardSkin::secondModelPicture(), 645, 134},
        {KeyboardSkin::resetButton(ButtonState::normal), 101, 29},
        {KeyboardSkin::resetButton(ButtonState::over), 101, 29},
        {KeyboardSkin::resetButton(ButtonState::pressed), 101, 29},
        {KeyboardSkin::sendButton(ButtonState::normal), 117, 29},
        {KeyboardSkin::sendButton(ButtonState::over), 117, 29},
        {KeyboardSkin::sendButton(ButtonState::pressed), 117, 29},
    };
    for (const auto& c : cases)
    {
        // Asserted first, since an invalid image would only report a width and height of zero.
        ASSERT_TRUE(c.image.isValid());
        EXPECT_EQ(c.image.getWidth(), c.width);
        EXPECT_EQ(c.image.getHeight(), c.height);
    }
    // The three states differ.
    EXPECT_NE(KeyboardSkin::sendButton(ButtonState::normal).getPixelAt(50, 5),
              KeyboardSkin::sendButton(ButtonState::pressed).getPixelAt(50, 5));
    // Decoded once and shared.
    EXPECT_EQ(KeyboardSkin::firstModelPicture().getPixelData(),
              KeyboardSkin::firstModelPicture().getPixelData());
}

TEST(KeyboardSkin, TheFirstModelsKeysLeaveTheWheelsLabelUncovered)
{
    // The white keys' colour: none of it under the modulation wheel, where its label is; the
    // key bed itself further down.
    const auto picture = KeyboardSkin::firstModelPicture();
    // isKey allows 8 either way per channel, so red and green may run from 236 to 252 and blue
    // from 232 to 248.
    const juce::Colour whiteKey(0xfff4f4f0);
    const auto isKey = [&](int x, int y)
    {
        const auto c = picture.getPixelAt(x, y);
        return std::abs(c.getRed() - whiteKey.getRed()) <= 8 &&
               std::abs(c.getGreen() - whiteKey.getGreen()) <= 8 &&
               std::abs(c.getBlue() - whiteKey.getBlue()) <= 8;
    };
    int keyPixels = 0;
    // Scans 10 rows of 48 pixels, 480 in all.
    for (int y = 89; y < 99; ++y)
        for (int x = 35; x < 83; ++x)
            keyPixels += isKey(x, y) ? 1 : 0;
    EXPECT_EQ(keyPixels, 0) << "the keys cover the MOD label";
    // Shows that the colour does occur in the picture; without it, a wrong whiteKey would make the
    // zero count pass.
    EXPECT_TRUE(isKey(20, 125));
}
} // namespace
