#pragma once

// Engine F's chunk stream: the framing that everything it stores about a sound travels in
// (program and multi presets, the state chunk). A chunk is, all integers 32-bit
// little-endian:
//
//   int32 magic 'achk' (0x6163686B, bytes 6B 68 63 61), int32 tag, int32 length n, n bytes.
//
// Chunks follow each other without padding; a stream ends with an 'end ' chunk of length 0.
// Tags are four-character codes held as 32-bit constants.
//
// Also here: the word streams the kernel program mirror writes its part and multi records
// through, over the GUI library's streams, and the small readers the payloads share.
//
// Threads: engine F's message thread (preset loading, state chunks); nothing here is
// touched by the audio thread.

#include "engines/meridan/synth/KernelProgram.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace meridan
{
namespace ChunkTag
{
inline constexpr int32_t magic = 0x6163686B;        // 'achk'
inline constexpr int32_t info = 0x696E666F;         // 'info'
inline constexpr int32_t program = 0x70726F67;      // 'prog'
inline constexpr int32_t partValues = 0x63616368;   // 'cach'
inline constexpr int32_t multi = 0x6D756C74;        // 'mult'
inline constexpr int32_t globalValues = 0x636D756C; // 'cmul'
inline constexpr int32_t end = 0x656E6420;          // 'end '
} // namespace ChunkTag

// The version the 'info' chunk carries; value lists of version 1 or less predate the
// velocity and aftertouch routes.
inline constexpr int32_t kChunkStreamVersion = 2;

// Exactly four bytes as a little-endian int32 / float32; false (value untouched) when fewer
// arrive.
bool readInt32(juce::InputStream& in, int32_t& value);
bool readFloat32(juce::InputStream& in, float& value);
// UTF-8 up to and without its zero byte. False when the stream ends before the zero byte
// (text then holds what arrived).
bool readText(juce::InputStream& in, juce::String& text);

class ChunksWriter
{
public:
    // dest is not owned and must outlive the writer.
    explicit ChunksWriter(juce::OutputStream& dest);
    virtual ~ChunksWriter() = default;

    // Where the caller writes the next chunk's payload.
    juce::MemoryOutputStream& payload() noexcept { return payloadStream; }
    // Writes magic, tag, the payload's length and the payload to the destination, then
    // empties the payload. False when the destination refused a write.
    bool writeChunk(int32_t tag);

private:
    juce::OutputStream& destination;
    juce::MemoryOutputStream payloadStream{256};
};

class ChunksReader
{
public:
    static constexpr int ok = 0;
    static constexpr int failed = -1;

    // source is not owned and must outlive the reader.
    explicit ChunksReader(juce::InputStream& source);
    virtual ~ChunksReader() = default;

    // Reads the next chunk's payload into block and its tag into tag: ok, or failed when
    // the source is exhausted or holds fewer bytes than the chunk announces. A 32-bit value
    // that is not the magic is reported on the standard output and skipped.
    //
    // The announced length is never trusted: a negative one, or one beyond what a source of
    // known length has left, fails before anything is allocated; from a source of unknown
    // length (a decompressing stream) the payload grows only as its bytes arrive. Reading
    // stops right after the chunk, so a stream embedded in a longer one (the state chunk)
    // leaves what follows it unread.
    int readChunk(int32_t& tag, juce::MemoryBlock& block);

private:
    juce::InputStream& source;
};

// The mirror's record words over a GUI-library output stream, little-endian.
class VMPresetOutputStream final : public RecordWriter
{
public:
    explicit VMPresetOutputStream(juce::OutputStream& s)
        : stream(s)
    {
    }
    void writeWord(int16_t w) override { stream.writeShort(w); }
    // 0, or -1 when the stream refused the bytes.
    int writeBytes(const void* data, int n);

private:
    juce::OutputStream& stream;
};

// The mirror's record words from a GUI-library input stream. A word read at the very end
// gives 0 and still answers 0, as the preset streams always have: the record reader then
// meets the end of the stream and stops.
class VMPresetInputStream final : public RecordReader
{
public:
    explicit VMPresetInputStream(juce::InputStream& s)
        : stream(s)
    {
    }
    bool atEnd() const override { return stream.isExhausted(); }
    int readWord(int16_t& w) override;
    int skipBytes(int n) override;
    // 0 when all n bytes arrived, -1 otherwise.
    int readBytes(void* data, int n);

private:
    juce::InputStream& stream;
};
} // namespace meridan
