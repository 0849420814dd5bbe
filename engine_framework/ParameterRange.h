#pragma once

// The index range an engine's parameter table covers: every index the plug-in layer takes,
// 0 .. kIndexCount - 1, and at its start the ones a host may set, 0 .. kHostParameterCount - 1.
// Each table derives from it, so every engine checks an index against its range the same way
// (a negative index, as a host may send, is outside both).

#include <cstdint>

template <int32_t IndexCount, int32_t HostParameterCount>
struct ParameterRange
{
    static_assert(HostParameterCount > 0 && HostParameterCount <= IndexCount,
                  "the host's parameters are the first of the indices");

    static constexpr int32_t kIndexCount = IndexCount;
    static constexpr int32_t kHostParameterCount = HostParameterCount;

    static constexpr bool isIndex(int32_t p) noexcept { return p >= 0 && p < kIndexCount; }
    static constexpr bool isHostParameter(int32_t p) noexcept
    {
        return p >= 0 && p < kHostParameterCount;
    }
};
