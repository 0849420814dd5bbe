/*
 * Frames tagged payloads onto a byte stream and recovers them, with small little-endian and text
 * readers beside it. Writing gathers a payload in memory first, because its length goes out ahead
 * of it; reading looks for the magic, checks the announced length and delivers a whole block or an
 * empty one. The two preset streams adapt the same kind of stream to the mirror's record words and
 * answer with 0 or -1 instead of a bool.
 */
#include "engines/meridan/plugin/MeridanChunks.h"

#include "platform/CheckedXml.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace meridan
{
namespace
{
// Payloads of a source of unknown length grow by at most this much per read, so that an
// announced length costs memory only as its bytes arrive.
constexpr size_t kGrowthStep = 64 * 1024;
} // namespace

bool readInt32(juce::InputStream& in, int32_t& value)
{
    uint8_t b[4];
    if (in.read(b, 4) != 4)
        return false;
    // Assembling from bytes makes the result independent of the host's byte order: 6B 68 63 61
    // gives 0x6163686B.
    const uint32_t u = juce::ByteOrder::littleEndianInt(b);
    std::memcpy(&value, &u, sizeof value);
    return true;
}

bool readFloat32(juce::InputStream& in, float& value)
{
    int32_t bits = 0;
    if (!readInt32(in, bits))
        return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool readText(juce::InputStream& in, juce::String& text)
{
    juce::MemoryOutputStream bytes(64);
    bool terminated = false;
    char c = 0;
    while (!terminated && in.read(&c, 1) == 1)
    {
        if (c == 0)
            terminated = true;
        else
            bytes.writeByte(c);
    }
    // The bytes come from a file or a host: invalid UTF-8 must not lead the string's
    // decoder past them.
    text =
        CheckedXml::stringFromUtf8(static_cast<const char*>(bytes.getData()), bytes.getDataSize());
    return terminated;
}

ChunksWriter::ChunksWriter(juce::OutputStream& dest)
    : destination(dest)
{
}

bool ChunksWriter::writeChunk(int32_t tag)
{
    const size_t size = payloadStream.getDataSize();
    bool written = destination.writeInt(ChunkTag::magic) && destination.writeInt(tag) &&
                   destination.writeInt(static_cast<int32_t>(size));
    if (written && size > 0)
        written = destination.write(payloadStream.getData(), size);
    // Emptied after a failed write too, so the next chunk never starts with leftovers of this one.
    payloadStream.reset();
    return written;
}

ChunksReader::ChunksReader(juce::InputStream& s)
    : source(s)
{
}

int ChunksReader::readChunk(int32_t& tag, juce::MemoryBlock& block)
{
    block.reset();
    int32_t word = 0;
    for (;;)
    {
        // The search moves on in whole 32-bit words, so a magic is found only at a multiple of
        // four bytes from where the call began.
        if (!readInt32(source, word))
            return failed;
        if (word == ChunkTag::magic)
            break;
        std::printf("Chunk Reader : not a chunk %X != %X\n", static_cast<unsigned>(word),
                    static_cast<unsigned>(ChunkTag::magic));
    }
    int32_t t = 0;
    int32_t length = 0;
    if (!readInt32(source, t) || !readInt32(source, length) || length < 0)
        return failed;
    const auto size = static_cast<size_t>(length);
    const juce::int64 remaining = source.getNumBytesRemaining();
    // A negative count means the source cannot tell its length, which leads to the stepwise branch
    // below.
    if (remaining >= 0)
    {
        if (static_cast<juce::int64>(size) > remaining)
            return failed;
        block.setSize(size);
        if (size > 0 && source.read(block.getData(), length) != length)
        {
            block.reset();
            return failed;
        }
    }
    else
    {
        size_t have = 0;
        while (have < size)
        {
            // With 150000 bytes announced, the steps are 65536, 65536 and 18928; a source that
            // ends early has cost one step more than it delivered at most.
            const size_t step = std::min(kGrowthStep, size - have);
            block.setSize(have + step);
            const int got =
                source.read(static_cast<char*>(block.getData()) + have, static_cast<int>(step));
            if (got != static_cast<int>(step))
            {
                block.reset();
                return failed;
            }
            have += step;
        }
    }
    // Set last, so a failed read leaves the caller's tag as it was.
    tag = t;
    return ok;
}

int VMPresetOutputStream::writeBytes(const void* data, int n)
{
    // A null pointer is accepted for zero bytes, which then count as written.
    if (n < 0 || (n > 0 && data == nullptr))
        return -1;
    return n == 0 || stream.write(data, static_cast<size_t>(n)) ? 0 : -1;
}

int VMPresetInputStream::readWord(int16_t& w)
{
    uint8_t b[2] = {0, 0};
    if (stream.read(b, 2) != 2)
    {
        w = 0;
        return 0;
    }
    w = static_cast<int16_t>(static_cast<uint16_t>(b[0] | b[1] << 8));
    return 0;
}

int VMPresetInputStream::skipBytes(int n)
{
    // Zero and negative counts skip nothing and still answer 0.
    if (n > 0)
        stream.skipNextBytes(n);
    return 0;
}

int VMPresetInputStream::readBytes(void* data, int n)
{
    if (n < 0 || (n > 0 && data == nullptr))
        return -1;
    return n == 0 || stream.read(data, n) == n ? 0 : -1;
}
} // namespace meridan
