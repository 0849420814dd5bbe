#pragma once

// Draws every image of the player window: the view backgrounds and their transition frames,
// the tool bar and its buttons, the MIDI LED, the knob film strips, the about page's
// pictures and the start-up splash. The skin generator program writes them as PNG files at
// build time; the build compiles those into the player (namespace WavoriumSkin), so the
// product ships no image made elsewhere.
//
// Pure drawing on software images: any thread, no display needed.

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace SkinPainter
{
struct SkinImage
{
    const char* fileName; // also the resource name: "toolbar.png" -> WavoriumSkin::toolbar_png
    int width;
    int height;
    bool alpha;
    std::function<juce::Image()> draw;
};

// Every image, in a fixed order; drawing one may reuse the drawing of another.
std::vector<SkinImage> catalogue();
} // namespace SkinPainter
