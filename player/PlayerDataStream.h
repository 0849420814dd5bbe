#pragma once

// The player's container for its lasting data ("plugin.prefs", "preferred.prefs",
// "snap.prefs", the preset databases, preset banks and the host state block):
//
//   zlib stream (RFC 1950: header 78 9C, deflate at the default level, Adler-32 trailer)
//   whose content is
//     offset 0   4 bytes  magic 0x45625813, little-endian (13 58 62 45)
//     offset 4   n bytes  the XML element on one line, UTF-8, no declaration
//     offset 4+n 1 byte   zero
//
// Readers accept only zlib-wrapped data; a gzip or raw deflate stream, a wrong magic, a
// missing terminator, a damaged trailer, content beyond the size cap (a small stream can
// hold gigabytes once inflated) or XML that the checked reader refuses all read as "no
// element". Message thread only.

#include "platform/CheckedXml.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <string_view>

class PlayerDataStream
{
public:
    static constexpr uint32_t magic = 0x45625813;

    // The content inside the compression: magic, XML text, zero byte.
    static void writeXmlWithMagic(const juce::XmlElement& element, juce::OutputStream& out);

    // Reads the text up to the zero byte and parses it; the caller has read the magic.
    static std::unique_ptr<juce::XmlElement>
    readXmlAfterMagic(juce::InputStream& in,
                      const CheckedXml::Limits& limits = CheckedXml::fileLimits);

    // Whole streams, compressed.
    static juce::MemoryBlock toMemory(const juce::XmlElement& element);
    static std::unique_ptr<juce::XmlElement> fromMemory(const void* data, size_t numBytes);

    // As fromMemory, within the given limits (the decompressed text among them), saying
    // why a stream was refused as the end of a sentence about it ("is not a zlib stream").
    static juce::Result read(const void* data, size_t numBytes, const CheckedXml::Limits& limits,
                             std::unique_ptr<juce::XmlElement>& element);

    // The XML text a stream holds (without the magic and the zero byte), after the same
    // checks of the stream as read(), before any of the text's own: for a reader that goes
    // through the text once itself (CheckedXml::visit). The view stays valid while bytes,
    // which may be shared, is held.
    struct Text
    {
        std::shared_ptr<const char> bytes;
        std::string_view view;
    };
    static juce::Result readText(const void* data, size_t numBytes,
                                 const CheckedXml::Limits& limits, Text& text);

    // Files are written through a temporary file renamed over the old one.
    static bool writeFile(const juce::File& file, const juce::XmlElement& element);
    static std::unique_ptr<juce::XmlElement> readFile(const juce::File& file);
    static juce::Result readFile(const juce::File& file, const CheckedXml::Limits& limits,
                                 std::unique_ptr<juce::XmlElement>& element);
    static juce::Result readFileText(const juce::File& file, const CheckedXml::Limits& limits,
                                     Text& text);

    // True when the two bytes open a zlib stream (deflate method, valid check bits).
    static bool looksLikeZlibHeader(const uint8_t* bytes, size_t numBytes) noexcept;
};
