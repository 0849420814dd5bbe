#pragma once

// A text into a fixed buffer of the engines' records and of the VST 2 base: always
// terminated, cut to the buffer, a missing source or buffer taken as empty.

#include <cstddef>
#include <cstdio>

inline void copyText(char* to, size_t capacity, const char* from) noexcept
{
    if (to != nullptr && capacity > 0)
        std::snprintf(to, capacity, "%s", from != nullptr ? from : "");
}
