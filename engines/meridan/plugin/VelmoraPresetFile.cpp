/*
 * Splits the raw bytes of a preset file into header XML and sound payload, in stages that the
 * caller chains. Reading fills a block, splitting checks its lengths and records where the
 * sections lie, and the header and payload are then decoded independently. The layout holds
 * offsets and no pointers, so decoding the payload needs the very bytes that were split. Nothing
 * is kept between calls, and each stage reports failure as a worded result.
 */
#include "engines/meridan/plugin/VelmoraPresetFile.h"

#include "platform/CheckedXml.h"
#include "platform/RegularFile.h"

#include <zlib.h>

#include <cstring>

namespace meridan
{
namespace
{
constexpr uint8_t kXmlTag[4] = {'X', 'M', 'L', 0};
constexpr uint8_t kDataTag[5] = {'D', 'A', 'T', 'A', 0};

// Bytes 0 to 255 are the characters U+0000 to U+00FF; the text ends at its first zero.
juce::String latin1Text(const uint8_t* bytes, size_t count)
{
    std::string utf8;
    // Only a starting size: a byte from 0x80 up becomes two. 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9
    // (0x80 | 0x29).
    utf8.reserve(count);
    for (size_t i = 0; i < count && bytes[i] != 0; ++i)
    {
        const uint8_t b = bytes[i];
        if (b < 0x80)
        {
            utf8.push_back(static_cast<char>(b));
        }
        else
        {
            utf8.push_back(static_cast<char>(0xC0 | (b >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return juce::String::fromUTF8(utf8.data(), static_cast<int>(utf8.size()));
}

} // namespace

juce::Result VelmoraPresetFile::readFile(const juce::File& file, juce::MemoryBlock& bytes)
{
    if (auto r = RegularFile::read(file, static_cast<size_t>(kMaxFileBytes), bytes); r.failed())
        return juce::Result::fail("the file " + r.getErrorMessage());
    return juce::Result::ok();
}

juce::Result VelmoraPresetFile::split(const void* data, size_t size, Layout& layout, bool needData)
{
    // Cleared first, so a failure leaves no offsets from an earlier file.
    layout = Layout();
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (size < sizeof kXmlTag || std::memcmp(bytes, kXmlTag, sizeof kXmlTag) != 0)
        return juce::Result::fail("not a preset file (no \"XML\" tag)");
    if (size < 8)
        return juce::Result::fail("the file ends before the header length");
    // Read as signed and tested before the cast to size_t, where a negative length would turn into
    // a huge one.
    const auto length = static_cast<int32_t>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (length < 0)
        return juce::Result::fail("negative header length " + juce::String(length));
    const size_t headerLength = static_cast<size_t>(length);
    // size is at least 8 here, so the subtraction cannot wrap. A 100-byte file allows a header of
    // up to 92 bytes.
    if (headerLength > size - 8)
        return juce::Result::fail("header length " + juce::String(length) +
                                  " runs past the end of the file (" +
                                  juce::String(static_cast<juce::int64>(size)) + " bytes)");
    if (headerLength > kMaxHeaderBytes)
        return juce::Result::fail("header length " + juce::String(length) + " exceeds " +
                                  juce::String(static_cast<juce::int64>(kMaxHeaderBytes)));
    // Set before the "DATA" test, so a caller that needs no data gets the text even when hasData
    // stays false.
    layout.headerText = latin1Text(bytes + 8, headerLength);

    const size_t data0 = 8 + headerLength;
    const size_t left = size - data0;
    if (left < sizeof kDataTag || std::memcmp(bytes + data0, kDataTag, sizeof kDataTag) != 0)
        return needData ? juce::Result::fail("no \"DATA\" section after the header")
                        : juce::Result::ok();
    // Applies whatever needData says: once the tag is present, the four flag bytes have to follow
    // it.
    if (left < sizeof kDataTag + 4)
        return juce::Result::fail("the file ends before the flags word");
    layout.hasData = true;
    layout.flags = juce::ByteOrder::littleEndianInt(bytes + data0 + sizeof kDataTag);
    // With a 100-byte header in a 200-byte file, data0 is 108, the payload starts at 117 and its
    // size is 83. A size of 0 is accepted here.
    layout.payloadOffset = data0 + sizeof kDataTag + 4;
    layout.payloadSize = size - layout.payloadOffset;
    return juce::Result::ok();
}

juce::Result VelmoraPresetFile::decodePayload(const void* data, const Layout& layout,
                                              juce::MemoryBlock& payload)
{
    payload.reset();
    if (!layout.hasData)
        return juce::Result::fail("no \"DATA\" section");
    const auto* in = static_cast<const uint8_t*>(data) + layout.payloadOffset;
    if ((layout.flags & kCompressedFlag) == 0)
    {
        if (layout.payloadSize > kMaxPayloadBytes)
            return juce::Result::fail("the payload exceeds " +
                                      juce::String(static_cast<juce::int64>(kMaxPayloadBytes)) +
                                      " bytes");
        payload.append(in, layout.payloadSize);
        return juce::Result::ok();
    }

    // zlib format only (window bits 15, no gzip); the payload's size bounds avail_in.
    z_stream z{};
    if (inflateInit2(&z, 15) != Z_OK)
        return juce::Result::fail("the decompressor cannot start");
    z.next_in = const_cast<Bytef*>(in);
    // The cast loses nothing for bytes from readFile, which are at most 16 MiB.
    z.avail_in = static_cast<uInt>(layout.payloadSize);
    uint8_t buffer[16384];
    int status = Z_OK;
    juce::String failure;
    // All input is supplied at once, so a pass that makes no progress (Z_BUF_ERROR) means the
    // stream was cut short. An empty compressed payload ends this way too. Bytes after the
    // stream's end are ignored.
    while (status == Z_OK)
    {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        const size_t produced = sizeof buffer - z.avail_out;
        // Tested before appending, so payload never grows past the ceiling; exactly the ceiling is
        // accepted.
        if (payload.getSize() + produced > kMaxPayloadBytes)
        {
            failure = "the payload inflates beyond " +
                      juce::String(static_cast<juce::int64>(kMaxPayloadBytes)) + " bytes";
            break;
        }
        payload.append(buffer, produced);
        if (status == Z_BUF_ERROR)
        {
            failure = "the compressed payload ends early";
            break;
        }
    }
    // Catches the statuses that left the loop without a reason, such as bad data or a required
    // preset dictionary.
    if (failure.isEmpty() && status != Z_STREAM_END)
        failure = "the compressed payload is damaged (" +
                  (z.msg != nullptr ? juce::String(z.msg) : "zlib error " + juce::String(status)) +
                  ")";
    // The loop leaves by break and not by return, so that zlib's state is released on failure as
    // well.
    inflateEnd(&z);
    if (failure.isNotEmpty())
    {
        // Drops what was inflated before the failure, so no caller sees part of a sound.
        payload.reset();
        return juce::Result::fail(failure);
    }
    return juce::Result::ok();
}

juce::Result VelmoraPresetFile::parseHeader(const juce::String& text, const juce::String& typeTag,
                                            std::unique_ptr<juce::XmlElement>& root)
{
    // Latin-1 text as UTF-8 takes at most two bytes a character.
    static constexpr CheckedXml::Limits headerLimits{2 * kMaxHeaderBytes, 64, kMaxHeaderElements,
                                                     2 * kMaxHeaderBytes};
    // The size is counted in UTF-8 bytes, not characters: each character above 0x7F counts as two.
    if (auto result = CheckedXml::parseWithRoot(text.toRawUTF8(), text.getNumBytesAsUTF8(),
                                                headerLimits, typeTag, true, root);
        result.failed())
        return juce::Result::fail("the header " + result.getErrorMessage());
    return juce::Result::ok();
}
} // namespace meridan
