#pragma once

// A message box drawn with its icon whole inside the box: JUCE's second look draws the icon
// partly above and left of the box, which cuts its top and left off. Shared by the looks of
// the player and of the keyboard control program; colours come from the box's colour roles.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace AlertBoxLook
{
constexpr int iconColumn = 80; // what the alert window leaves for its icon
constexpr int iconMargin = 8;
constexpr int iconMaxSize = 64;

// Where the icon stands in the box.
juce::Rectangle<float> iconArea(const juce::AlertWindow& alert);

// The box's title and message laid out in lines of even length, within width: the library
// balances them by keeping the most uneven pair it tries, which leaves a last word alone.
juce::TextLayout evenLines(const juce::AlertWindow& alert, float width);

// The body, the icon in its column, the text beside it and a one-pixel outline.
void draw(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
          juce::TextLayout& layout);
} // namespace AlertBoxLook
