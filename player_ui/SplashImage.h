#pragma once

// The player's built-in splash image: 472 x 265 pixels with an alpha channel, drawn by the
// program itself (no image data ships with the product), decoded once and shared through
// the image cache like the other built-in images.
//
// Message thread only.

#include <juce_graphics/juce_graphics.h>

namespace SplashImage
{
static constexpr int kWidth = 472;
static constexpr int kHeight = 265;

// The image from the cache, drawn on first use.
juce::Image get();

// Draws a new copy (what get() caches).
juce::Image draw();
} // namespace SplashImage
