#pragma once

// The plain types the Pro Tools plug-in library and its hosts hand to each other: the error
// object a plug-in throws, the host error codes in use, the rectangle and event records of
// the host's window events, the MIDI event of a buffered input node.
//
// Our own stand-in, written from what the wrapper relies on; the real library's headers are
// not used. Records that cross the host boundary keep a fixed byte layout.

#include <cstdint>

using PTFourCC = int32_t;

constexpr PTFourCC ptFourCC(char a, char b, char c, char d) noexcept
{
    return static_cast<PTFourCC>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                 static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

// Host error codes (negative; 0 is success).
namespace PTError
{
constexpr int32_t kNone = 0;
constexpr int32_t kPlugInNotFound = -7055;  // the wrapped build cannot be found or loaded
constexpr int32_t kNoEffect = -7054;        // the wrapped build's entry made no effect
constexpr int32_t kNoConnectionKey = -7082; // a MIDI connection chunk names no node
constexpr int32_t kBadParameter = -7000;    // a call outside the object's range
constexpr int32_t kUnknownChunk = -7001;    // a chunk id the process does not keep
constexpr int32_t kOutOfMemory = -7002;
constexpr int32_t kSystemError = -7003; // an exception that is not a CDAEError
} // namespace PTError

// What a plug-in throws to report a host error; the library turns it into the code it
// answers the host.
struct CDAEError
{
    explicit CDAEError(int32_t code) noexcept
        : mErrorCode(code)
    {
    }
    int32_t mErrorCode;
};

// The library's rectangle, in the host's order (int16 top, left, bottom, right).
struct PTRect
{
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
};

// A host window event as the library passes it: kind at byte 0, message at byte 2 (the
// character code in its low byte for key events), the event's tick at byte 6, vertical and
// horizontal mouse position at bytes 10 and 12, modifiers at byte 14.
#pragma pack(push, 2)
struct PTEventRecord
{
    int16_t what = 0;
    int32_t message = 0;
    int32_t when = 0;
    int16_t whereV = 0;
    int16_t whereH = 0;
    int16_t modifiers = 0;
};
#pragma pack(pop)
static_assert(sizeof(PTEventRecord) == 16, "PTEventRecord layout");

namespace PTEventKind
{
constexpr int16_t kMouseDown = 1;
constexpr int16_t kMouseUp = 2;
constexpr int16_t kKeyDown = 3;
constexpr int16_t kKeyUp = 4;
} // namespace PTEventKind

// One event of a buffered MIDI input node: its sample position in the block and up to three
// data bytes.
struct PTMIDIEvent
{
    int32_t samplePosition = 0;
    uint8_t data[3] = {0, 0, 0};
};
