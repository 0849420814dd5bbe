#pragma once

// The built-in skin images, generated at build time (player_ui/skin) and compiled in as
// binary data. Each image is decoded once through the image cache, keyed by its data's
// address, and shared by every component that shows it.
//
// Message thread only.

#include "WavoriumSkin.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace SkinImages
{
inline juce::Image get(const char* data, int size)
{
    return juce::ImageCache::getFromMemory(data, size);
}

// One image's data, to decode later.
struct Resource
{
    const char* data;
    int size;
    juce::Image image() const { return get(data, size); }
};
} // namespace SkinImages

// The image of one skin resource by its file's base name: SKIN_IMAGE(toolbar).
#define SKIN_IMAGE(name) SkinImages::get(WavoriumSkin::name##_png, WavoriumSkin::name##_pngSize)
// Its data, to decode later: SKIN_RESOURCE(toolbar).image().
#define SKIN_RESOURCE(name)                                                                        \
    (SkinImages::Resource{WavoriumSkin::name##_png, WavoriumSkin::name##_pngSize})
