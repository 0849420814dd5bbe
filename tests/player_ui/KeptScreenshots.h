#pragma once

// Screenshots of the window's looks, kept with the test run's artifacts for a look by eye.

#include <juce_graphics/juce_graphics.h>

inline void keepShot(const juce::Image& image, const juce::String& name)
{
    juce::File folder(WAVORIUM_TEST_ARTIFACTS);
    folder.createDirectory();
    const auto file = folder.getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream(image, out);
}
