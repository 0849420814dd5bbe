#include "player/PlayerDataStream.h"

#include "platform/SafeFileWriter.h"

namespace
{
uint32_t adler32(const uint8_t* data, size_t size) noexcept
{
    constexpr uint32_t mod = 65521;
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < size; ++i)
    {
        a = (a + data[i]) % mod;
        b = (b + a) % mod;
    }
    return (b << 16) | a;
}

// The XML element on one line, without the declaration, in UTF-8.
juce::String singleLineText(const juce::XmlElement& element)
{
    auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    return element.toString(format);
}
} // namespace

void PlayerDataStream::writeXmlWithMagic(const juce::XmlElement& element, juce::OutputStream& out)
{
    out.writeInt(static_cast<int>(magic)); // JUCE writes little-endian
    const auto text = singleLineText(element);
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte(0);
}

std::unique_ptr<juce::XmlElement> PlayerDataStream::readXmlAfterMagic(juce::InputStream& in)
{
    juce::MemoryOutputStream text;
    for (;;)
    {
        char c = 0;
        if (in.read(&c, 1) != 1)
            return nullptr; // no terminator: truncated or damaged
        if (c == 0)
            break;
        text.writeByte(c);
    }
    const auto xmlText = juce::String::fromUTF8(static_cast<const char*>(text.getData()),
                                                static_cast<int>(text.getDataSize()));
    juce::XmlDocument document(xmlText);
    auto element = document.getDocumentElement();
    if (document.getLastParseError().isNotEmpty())
        return nullptr;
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
    // Header, at least one deflate byte, and the four-byte checksum.
    if (data == nullptr || numBytes < 7 ||
        !looksLikeZlibHeader(static_cast<const uint8_t*>(data), numBytes))
        return nullptr;

    juce::MemoryInputStream source(data, numBytes, false);
    juce::GZIPDecompressorInputStream zlib(&source, false,
                                           juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryOutputStream content;
    content.writeFromInputStream(zlib, -1);

    // The stream must end with the checksum of what it held: this is where a cut-off end
    // or a damaged byte shows, whatever the decompressor made of it.
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t trailer = (uint32_t(bytes[numBytes - 4]) << 24) |
                             (uint32_t(bytes[numBytes - 3]) << 16) |
                             (uint32_t(bytes[numBytes - 2]) << 8) | uint32_t(bytes[numBytes - 1]);
    const auto* inflated = static_cast<const uint8_t*>(content.getData());
    const auto size = content.getDataSize();
    if (size < 5 || adler32(inflated, size) != trailer)
        return nullptr;

    const uint32_t found = uint32_t(inflated[0]) | (uint32_t(inflated[1]) << 8) |
                           (uint32_t(inflated[2]) << 16) | (uint32_t(inflated[3]) << 24);
    if (found != magic || inflated[size - 1] != 0)
        return nullptr;

    juce::MemoryInputStream text(inflated + 4, size - 4, false);
    auto element = readXmlAfterMagic(text);
    if (element == nullptr || !text.isExhausted())
        return nullptr; // a terminator before the end: something follows the element
    return element;
}

bool PlayerDataStream::writeFile(const juce::File& file, const juce::XmlElement& element)
{
    const auto block = toMemory(element);
    return SafeFileWriter::writeBytes(file, block.getData(), block.getSize());
}

std::unique_ptr<juce::XmlElement> PlayerDataStream::readFile(const juce::File& file)
{
    juce::MemoryBlock block;
    if (!file.existsAsFile() || !file.loadFileAsData(block))
        return nullptr;
    return fromMemory(block.getData(), block.getSize());
}
