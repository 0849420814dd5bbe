#pragma once

// Every file the system saves goes through here: the content is written to a temporary
// file beside the target, flushed, and renamed over the old one, so a crash or a full
// disk never loses the previous version.

#include <juce_core/juce_core.h>

class SafeFileWriter
{
public:
    static bool writeBytes(const juce::File& target, const void* data, size_t numBytes);
    static bool writeText(const juce::File& target, const juce::String& text);
};
