#pragma once

// Every file the system saves goes through here: the content is written to a temporary
// file beside the target, flushed, and renamed over the old one, so a crash or a full
// disk never loses the previous version.
//
// A save that was killed leaves its temporary file behind (".<name>_temp<hex>.<ext>").
// Such files are removed once nothing can still be writing them: by the next save of the
// same target, and at start-up by the owners of the files (removeLeftovers). The target
// itself still holds the last save that completed, so nothing is lost by removing them.

#include "platform/CheckedXml.h"

#include <juce_core/juce_core.h>

class SafeFileWriter
{
public:
    static bool writeBytes(const juce::File& target, const void* data, size_t numBytes);
    static bool writeText(const juce::File& target, const juce::String& text);

    // An XML text that its reader will check within limits: nothing is written when it
    // would not be read back, and the reason is said and given. A file at the reader's
    // limits grown by one more entry must not replace one that still reads.
    static juce::Result writeCheckedXml(const juce::File& target, const juce::String& text,
                                        const CheckedXml::Limits& limits);
    // The element as CheckedXml::writeText puts it (compact), with the same check.
    static juce::Result writeXml(const juce::File& target, const juce::XmlElement& element,
                                 const CheckedXml::Limits& limits);
    // Says that the target is not written because its reader would refuse it as the check's
    // failure says; returns the failure, as a sentence about the file.
    static juce::Result refuseUnreadable(const juce::File& target, const juce::Result& check);

    // A temporary file untouched for this long belongs to no save still running: a save
    // writes its whole content within a second.
    static constexpr int leftoverAgeSeconds = 60;

    // Removes the target's leftover temporary files that are older than leftoverAgeSeconds;
    // returns how many were removed.
    static int removeLeftovers(const juce::File& target);
};
