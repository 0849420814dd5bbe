#pragma once

// The built-in skin images, generated at build time (player_ui/skin) and compiled in as
// binary data. Each image is shared through the image cache, keyed by its data's address,
// by every component that shows it.
//
// An image is decoded the first time its pixels are needed (drawn, read or copied), not
// when it is asked for: the editor asks for its whole skin while it is built, before the
// standalone program opens its audio device, and paints it only afterwards. Its size and
// pixel format come from the PNG header at once, as the decoded image will have them.
//
// Message thread only, unless said otherwise.

#include "WavoriumSkin.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace SkinImages
{
juce::Image get(const char* data, int size);

// How many skin images have been decoded so far in this process.
int decodedCount();

// Starts decoding a skin image on a thread of its own, for an image that is about to be
// painted while the message thread still has other work; painting it then waits for
// that decode, if it is not over, instead of decoding again. Any thread.
void decodeAhead(const juce::Image& image);

// One image's data, to ask for later.
struct Resource
{
    const char* data;
    int size;
    juce::Image image() const { return get(data, size); }
};
} // namespace SkinImages

// The image of one skin resource by its file's base name: SKIN_IMAGE(toolbar).
#define SKIN_IMAGE(name) SkinImages::get(WavoriumSkin::name##_png, WavoriumSkin::name##_pngSize)
// Its data, to ask for later: SKIN_RESOURCE(toolbar).image().
#define SKIN_RESOURCE(name)                                                                        \
    (SkinImages::Resource{WavoriumSkin::name##_png, WavoriumSkin::name##_pngSize})
