#include "player/PlayerDataStream.h"

#include "platform/RegularFile.h"
#include "platform/SafeFileWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
uint32_t adler32(const uint8_t* data, size_t size) noexcept
{
    constexpr uint32_t mod = 65521;
    // The largest run whose sums cannot overflow 32 bits before they are reduced.
    constexpr size_t run = 5552;
    uint32_t a = 1, b = 0;
    while (size > 0)
    {
        const size_t n = size < run ? size : run;
        for (size_t i = 0; i < n; ++i)
        {
            a += data[i];
            b += a;
        }
        a %= mod;
        b %= mod;
        data += n;
        size -= n;
    }
    return (b << 16) | a;
}

} // namespace

void PlayerDataStream::writeXmlWithMagic(const juce::XmlElement& element, juce::OutputStream& out)
{
    out.writeInt(static_cast<int>(magic)); // JUCE writes little-endian
    juce::MemoryOutputStream text;
    CheckedXml::writeCompact(element, text);
    out.write(text.getData(), text.getDataSize());
    out.writeByte(0);
}

std::unique_ptr<juce::XmlElement>
PlayerDataStream::readXmlAfterMagic(juce::InputStream& in, const CheckedXml::Limits& limits)
{
    juce::MemoryOutputStream text;
    for (;;)
    {
        char c = 0;
        if (in.read(&c, 1) != 1)
            return nullptr; // no terminator: truncated or damaged
        if (c == 0)
            break;
        if (text.getDataSize() >= limits.maxBytes)
            return nullptr;
        text.writeByte(c);
    }
    std::unique_ptr<juce::XmlElement> element;
    CheckedXml::parse(text.getData(), text.getDataSize(), limits, element);
    return element;
}

juce::MemoryBlock PlayerDataStream::toMemory(const juce::XmlElement& element)
{
    juce::MemoryOutputStream compressed(256);
    {
        juce::GZIPCompressorOutputStream zlib(compressed, -1, 0); // zlib wrapper, default level
        writeXmlWithMagic(element, zlib);
        zlib.flush();
    }
    return compressed.getMemoryBlock();
}

bool PlayerDataStream::looksLikeZlibHeader(const uint8_t* bytes, size_t numBytes) noexcept
{
    if (numBytes < 2)
        return false;
    const unsigned cmf = bytes[0], flg = bytes[1];
    return (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

std::unique_ptr<juce::XmlElement> PlayerDataStream::fromMemory(const void* data, size_t numBytes)
{
    std::unique_ptr<juce::XmlElement> element;
    read(data, numBytes, CheckedXml::fileLimits, element);
    return element;
}

juce::Result PlayerDataStream::read(const void* data, size_t numBytes,
                                    const CheckedXml::Limits& limits,
                                    std::unique_ptr<juce::XmlElement>& element)
{
    element.reset();
    Text text;
    if (auto result = readText(data, numBytes, limits, text); result.failed())
        return result;
    return CheckedXml::parse(text.view.data(), text.view.size(), limits, element);
}

juce::Result PlayerDataStream::readText(const void* data, size_t numBytes,
                                        const CheckedXml::Limits& limits, Text& text)
{
    text = {};
    // Header, at least one deflate byte, and the four-byte checksum.
    if (data == nullptr || numBytes < 7 ||
        !looksLikeZlibHeader(static_cast<const uint8_t*>(data), numBytes))
        return juce::Result::fail("is not a zlib stream");
    // Deflate never makes data much larger, so a stream far over the cap cannot fit in it.
    if (numBytes / 2 > limits.maxBytes)
        return juce::Result::fail("is larger than " + juce::String(juce::int64(limits.maxBytes)) +
                                  " bytes");

    // The magic and the terminator come on top of the text; one byte more shows a stream
    // that goes on beyond the cap without inflating all of it.
    const size_t maxContent = limits.maxBytes + 5;
    juce::MemoryInputStream source(data, numBytes, false);
    juce::GZIPDecompressorInputStream zlib(&source, false,
                                           juce::GZIPDecompressorInputStream::zlibFormat);
    // Read as the GUI library's stream copy reads, in pieces of 8192 bytes, so that a
    // damaged stream ends where it always did. The text is read straight into memory that
    // is neither cleared first nor copied as it grows: a large library is read at every
    // start, and each page of it touched once costs.
    struct Free
    {
        void operator()(char* p) const noexcept { std::free(p); }
    };
    size_t capacity = std::min(maxContent + 1, std::max<size_t>(numBytes * 8, 8192));
    std::unique_ptr<char, Free> content(static_cast<char*>(std::malloc(capacity)));
    if (content == nullptr)
        throw std::bad_alloc();
    size_t size = 0;
    for (size_t remaining = maxContent + 1; remaining > 0;)
    {
        const size_t piece = std::min<size_t>(remaining, 8192);
        if (capacity - size < piece)
        {
            capacity = std::min(maxContent + 1, std::max(size + piece, capacity * 2));
            auto* grown = static_cast<char*>(std::realloc(content.get(), capacity));
            if (grown == nullptr)
                throw std::bad_alloc();
            content.release();
            content.reset(grown);
        }
        const int got = zlib.read(content.get() + size, static_cast<int>(piece));
        if (got <= 0)
            break;
        size += static_cast<size_t>(got);
        remaining -= static_cast<size_t>(got);
    }
    if (size > maxContent)
        return juce::Result::fail("holds more than " + juce::String(juce::int64(limits.maxBytes)) +
                                  " bytes once decompressed");

    // The stream must end with the checksum of what it held: this is where a cut-off end
    // or a damaged byte shows, whatever the decompressor made of it.
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t trailer = (uint32_t(bytes[numBytes - 4]) << 24) |
                             (uint32_t(bytes[numBytes - 3]) << 16) |
                             (uint32_t(bytes[numBytes - 2]) << 8) | uint32_t(bytes[numBytes - 1]);
    const auto* inflated = reinterpret_cast<const uint8_t*>(content.get());
    if (size < 5 || adler32(inflated, size) != trailer)
        return juce::Result::fail("is cut short or damaged (its checksum does not match)");

    const uint32_t found = uint32_t(inflated[0]) | (uint32_t(inflated[1]) << 8) |
                           (uint32_t(inflated[2]) << 16) | (uint32_t(inflated[3]) << 24);
    if (found != magic)
        return juce::Result::fail("does not start with the player's magic number");
    // Exactly one terminator, at the end: nothing may follow the element.
    const size_t textSize = size - 5;
    if (inflated[size - 1] != 0 || std::memchr(inflated + 4, 0, textSize) != nullptr)
        return juce::Result::fail("does not end its text with one zero byte");
    text.view = std::string_view(content.get() + 4, textSize);
    text.bytes = std::shared_ptr<const char>(content.release(), Free());
    return juce::Result::ok();
}

bool PlayerDataStream::writeFile(const juce::File& file, const juce::XmlElement& element)
{
    // Never a file that its reader would refuse in place of one it still reads.
    juce::MemoryOutputStream text;
    CheckedXml::writeCompact(element, text);
    if (auto r = CheckedXml::check(text.getData(), text.getDataSize(), CheckedXml::fileLimits);
        r.failed())
        return SafeFileWriter::refuseUnreadable(file, r).wasOk();
    const auto block = toMemory(element);
    return SafeFileWriter::writeBytes(file, block.getData(), block.getSize());
}

std::unique_ptr<juce::XmlElement> PlayerDataStream::readFile(const juce::File& file)
{
    std::unique_ptr<juce::XmlElement> element;
    readFile(file, CheckedXml::fileLimits, element);
    return element;
}

juce::Result PlayerDataStream::readFile(const juce::File& file, const CheckedXml::Limits& limits,
                                        std::unique_ptr<juce::XmlElement>& element)
{
    element.reset();
    Text text;
    if (auto result = readFileText(file, limits, text); result.failed())
        return result;
    return CheckedXml::parse(text.view.data(), text.view.size(), limits, element);
}

juce::Result PlayerDataStream::readFileText(const juce::File& file,
                                            const CheckedXml::Limits& limits, Text& text)
{
    text = {};
    // Deflate never makes data much larger, so a stream far over the cap cannot fit in it.
    juce::MemoryBlock block;
    if (auto r = RegularFile::read(file, limits.maxBytes * 2, block); r.failed())
        return r;
    return readText(block.getData(), block.getSize(), limits, text);
}
