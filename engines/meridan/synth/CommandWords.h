#pragma once

// The kernel's 16-bit command and record words carry two bytes each (a high and a low
// byte); these pack and unpack them. Any thread.

#include <cstdint>

namespace meridan
{
inline int16_t commandWord(int high, int low) noexcept
{
    return static_cast<int16_t>(static_cast<uint16_t>(((high & 0xFF) << 8) | (low & 0xFF)));
}

inline int highByte(int16_t w) noexcept
{
    return (static_cast<uint16_t>(w) >> 8) & 0xFF;
}

inline int lowByte(int16_t w) noexcept
{
    return static_cast<uint16_t>(w) & 0xFF;
}
} // namespace meridan
