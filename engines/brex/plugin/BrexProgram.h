#pragma once

// Engine B's one program, which is also its VST 2 chunk byte for byte: 3388 bytes, 32-bit
// little-endian. Float 0 is the format marker 2.0; floats 1 to 817 are the parameter and
// module values (BrexParameterTable maps indices to them); floats 695 to 697 hold the bank,
// sub-bank and preset positions as index / count.

#include <cstddef>
#include <cstdint>

namespace brex
{

struct BrexProgram
{
    static constexpr int32_t kFloatCount = 818;
    static constexpr size_t kPathCapacity = 64;
    static constexpr size_t kNameCapacity = 48;
    static constexpr float kMarker = 2.0f;

    float values[kFloatCount];
    char path[kPathCapacity]; // "bank/sub-bank/preset", zero-terminated
    char name[kNameCapacity]; // zero-terminated
    float midiChannel;        // 0 all channels, 1 to 16 one channel
};

static_assert(sizeof(BrexProgram) == 3388, "the chunk layout hosts rely on");
static_assert(offsetof(BrexProgram, path) == 3272, "the chunk layout hosts rely on");
static_assert(offsetof(BrexProgram, name) == 3336, "the chunk layout hosts rely on");
static_assert(offsetof(BrexProgram, midiChannel) == 3384, "the chunk layout hosts rely on");

} // namespace brex
