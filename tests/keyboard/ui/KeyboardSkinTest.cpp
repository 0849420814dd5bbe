#include "keyboard/ui/KeyboardSkin.h"

#include <gtest/gtest.h>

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
} // namespace
