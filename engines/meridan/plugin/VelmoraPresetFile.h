#pragma once

// The bytes of an engine F preset file (".mdp" program, ".mdm" multi); integers are int32
// little-endian:
//
//   offset   size   content
//   0        4      "XML" and a zero byte
//   4        4      N, the length of the header block
//   8        N      the header: XML, one byte per character (Latin-1), ending at its first
//                   zero byte or at the end of the block
//   8 + N    5      "DATA" and a zero byte
//   13 + N   4      flags; bit 0: the payload is zlib data (RFC 1950) to the end of the file;
//                   the other bits mean nothing here
//   17 + N   rest   payload: the preset's chunk stream
//
// Preset files come from outside, so nothing here trusts them: every length is checked
// against the bytes there are, the file, the header, its elements and the inflated payload
// have ceilings far above any real preset, and a damaged file gets a reason instead of a
// read past its end. Engine F only reads these files.
//
// Stateless; any thread.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace meridan
{
class VelmoraPresetFile
{
public:
    static constexpr int64_t kMaxFileBytes = 16 << 20;
    static constexpr size_t kMaxHeaderBytes = 256 << 10;
    static constexpr size_t kMaxPayloadBytes = 16 << 20;
    // Real headers hold three elements; the XML reader recurses once per level, and the
    // levels can be no more than the elements.
    static constexpr int kMaxHeaderElements = 256;
    static constexpr uint32_t kCompressedFlag = 1;

    struct Layout
    {
        juce::String headerText;
        bool hasData = false; // "DATA" follows the header
        uint32_t flags = 0;
        size_t payloadOffset = 0;
        size_t payloadSize = 0;
    };

    // The whole file into memory; fails for a missing, unreadable or oversized file.
    static juce::Result readFile(const juce::File& file, juce::MemoryBlock& bytes);

    // Finds the sections of the file's bytes. needData: a file without its "DATA" section
    // and flags word is damaged (a header read alone does not need them).
    static juce::Result split(const void* data, size_t size, Layout& layout, bool needData);

    // The payload as the chunk reader takes it: the bytes after the flags, inflated when
    // flag bit 0 is set. Fails for a zlib stream that is damaged, ends early or inflates
    // beyond kMaxPayloadBytes.
    static juce::Result decodePayload(const void* data, const Layout& layout,
                                      juce::MemoryBlock& payload);

    // Parses the header text; its root element must be named typeTag (ignoring case).
    static juce::Result parseHeader(const juce::String& text, const juce::String& typeTag,
                                    std::unique_ptr<juce::XmlElement>& root);
};
} // namespace meridan
