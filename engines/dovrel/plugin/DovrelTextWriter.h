#pragma once

// Builds a display text in a terminated buffer of fixed capacity; whatever does not fit is
// cut. Numbers with a fraction go through a locale-free formatter: a host or an editor that
// switched the C locale must not turn "0.50" into "0,50". Integers are written with
// snprintf, which no locale changes without the grouping flag.
//
// No allocation: usable on any thread that owns the buffer.

#include "engines/dovrel/plugin/DovrelConversions.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace dovrel
{

class DovrelTextWriter
{
public:
    DovrelTextWriter(char* buffer, size_t bufferCapacity) noexcept
        : text(buffer)
        , capacity(bufferCapacity)
    {
        text[0] = 0;
    }

    DovrelTextWriter& add(const char* s) noexcept
    {
        const size_t free = capacity - length;
        const auto n = std::snprintf(text + length, free, "%s", s);
        advance(n);
        return *this;
    }

    // "%.<precision>f" of value, as in the C locale.
    DovrelTextWriter& fixed(double value, int precision) noexcept
    {
        length +=
            DovrelConversions::formatFixed(text + length, capacity - length, value, precision);
        return *this;
    }

    // One integer in a printf integer format ("%d", "%+d", "%.2d", "%3d").
    DovrelTextWriter& integer(const char* format, int32_t value) noexcept
    {
        const size_t free = capacity - length;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
        const auto n = std::snprintf(text + length, free, format, static_cast<int>(value));
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
        advance(n);
        return *this;
    }

private:
    void advance(int written) noexcept
    {
        if (written <= 0)
            return;
        const auto n = static_cast<size_t>(written);
        length = length + n < capacity ? length + n : capacity - 1;
    }

    char* text;
    size_t capacity;
    size_t length = 0;
};

} // namespace dovrel
