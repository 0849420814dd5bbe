#pragma once

// The control program's images as PNG data, drawn at build time by
// keyboard/ui/skin/KeyboardSkinGenerator.cpp and compiled in. KeyboardSkin decodes them.

namespace KeyboardSkinData
{
extern const unsigned char firstModelPng[];
extern const int firstModelPngSize;
extern const unsigned char secondModelPng[];
extern const int secondModelPngSize;

// Three states each: normal, mouse over, pressed.
extern const unsigned char* const resetButtonPng[3];
extern const int resetButtonPngSize[3];
extern const unsigned char* const sendButtonPng[3];
extern const int sendButtonPngSize[3];
} // namespace KeyboardSkinData
