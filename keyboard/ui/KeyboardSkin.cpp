/*
 * Turns compiled-in PNG arrays into shared image handles: each accessor picks an array with its
 * byte count and passes both through one helper to JUCE's image cache, which finds an earlier
 * decode by the data's address.
 */
#include "keyboard/ui/KeyboardSkin.h"

#include "keyboard/ui/KeyboardSkinData.h"

namespace KeyboardSkin
{
namespace
{
juce::Image fromMemory(const unsigned char* data, int size)
{
    return juce::ImageCache::getFromMemory(data, size);
}
} // namespace

juce::Image firstModelPicture()
{
    return fromMemory(KeyboardSkinData::firstModelPng, KeyboardSkinData::firstModelPngSize);
}

juce::Image secondModelPicture()
{
    return fromMemory(KeyboardSkinData::secondModelPng, KeyboardSkinData::secondModelPngSize);
}

juce::Image resetButton(ButtonState state)
{
    // The enumerator's value is the array index, so pressed reads entry 2.
    const auto i = static_cast<size_t>(state);
    return fromMemory(KeyboardSkinData::resetButtonPng[i], KeyboardSkinData::resetButtonPngSize[i]);
}

juce::Image sendButton(ButtonState state)
{
    const auto i = static_cast<size_t>(state);
    return fromMemory(KeyboardSkinData::sendButtonPng[i], KeyboardSkinData::sendButtonPngSize[i]);
}
} // namespace KeyboardSkin
