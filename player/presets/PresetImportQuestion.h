#pragma once

// The question a bank import asks when some of its presets are already in the database.
// The first known preset of an import asks; the answer holds for the rest of that import.
// The preset manager asks through a replaceable function so that tests, and programs
// without a display, answer without a window.

#include <juce_core/juce_core.h>

#include <functional>

enum class PresetImportChoice
{
    duplicate, // add beside the held preset under a new identity, name + " dup"
    replace,   // the held preset takes the imported content
    skip       // drop the imported preset
};

using PresetImportAsker = std::function<PresetImportChoice()>;

struct PresetImportQuestion
{
    static const juce::String title;
    static const juce::String message;
    static const juce::String duplicateButton;
    static const juce::String replaceButton;
    static const juce::String skipButton;

    // A modal question box with the three buttons in this order; closing it is "Skip".
    // Without a display (or with VELMORA_NONINTERACTIVE set) the question is printed and
    // answered "Skip", which changes nothing in the database. Message thread only.
    static PresetImportChoice askWithMessageBox();
};
