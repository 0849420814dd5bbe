#include "player_ui/KBTSplash.h"

#include <gtest/gtest.h>

namespace
{
// Drawn without a display; the splash window itself needs one and is not shown here.
TEST(KBTSplash, KeyboardImageIsA500By140PictureWithAlpha)
{
    const auto image = KBTSplash::keyboardImage();
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 500);
    EXPECT_EQ(image.getHeight(), 140);
    EXPECT_TRUE(image.hasAlphaChannel());
    // Drawn lines are opaque, the ground between them transparent.
    int opaque = 0, clear = 0;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            (image.getPixelAt(x, y).getAlpha() > 128 ? opaque : clear) += 1;
    EXPECT_GT(opaque, 500);
    EXPECT_GT(clear, 5000);
    // Kept in the image cache: the second request gives the same pixels.
    EXPECT_EQ(KBTSplash::keyboardImage().getPixelData(), image.getPixelData());
}

} // namespace
