#pragma once

// The player's built-in splash image: 472 x 265 pixels with an alpha channel, drawn by the
// skin generator at build time (no image data ships with the product), decoded once and
// shared through the image cache like the other built-in images.
//
// Message thread only.

#include <juce_graphics/juce_graphics.h>

namespace SplashImage
{
static constexpr int kWidth = 472;
static constexpr int kHeight = 265;

// The image from the cache.
juce::Image get();
} // namespace SplashImage
