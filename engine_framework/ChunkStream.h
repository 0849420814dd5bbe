#pragma once

// One record of a bank file: a four-character tag, the payload length as a 16-bit
// big-endian number, then 1 to 512 bytes of text without a terminating zero.
//
// Readers never trust the announced length: a record whose payload is empty or longer than
// the 512-byte buffer is a short read (-2), like a truncated one, and the caller rebuilds.

#include <array>
#include <cstddef>
#include <cstdint>

class CCPFileIO;

class ChunkStream
{
public:
    static constexpr int32_t ok = 0;
    static constexpr int32_t errorMissing = -1;
    static constexpr int32_t errorShortRead = -2;
    static constexpr int32_t errorShortWrite = -3;
    static constexpr int32_t errorTooLong = -6;
    static constexpr int32_t errorNotOpen = -8;
    static constexpr size_t maxPayload = 512;

    // 0, -1 without a file object, -8 when it is not open (it is attached all the same).
    int32_t attach(CCPFileIO* file);

    // Tags shorter than four characters are padded with blanks.
    int32_t setTag(const char* tag);
    // -6 when longer than 512 bytes: the payload is then not taken.
    int32_t setPayload(size_t length, const char* text);

    // Records are read by place: the tag read is kept, never compared with expectedTag.
    int32_t readChunk(const char* expectedTag);
    int32_t writeChunk();

    // The last payload as "%d" reads it; target keeps its value when there is no number.
    int32_t readInt(int32_t& target) const;

    const char* getTag() const noexcept { return tag.data(); }
    uint16_t getLength() const noexcept { return length; }
    const char* getPayload() const noexcept { return payload.data(); }

private:
    std::array<char, 5> tag{{'?', '?', '?', '?', 0}};
    uint16_t length = 0;
    std::array<uint8_t, maxPayload> header{};
    CCPFileIO* file = nullptr;
    // One spare byte keeps the payload readable as a terminated text.
    std::array<char, maxPayload + 1> payload{};
};
