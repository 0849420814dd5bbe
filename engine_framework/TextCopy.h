#pragma once

// A text into a fixed buffer of the engines' records and of the VST 2 base: always
// terminated, cut to the buffer, a missing source or buffer taken as empty. A cut never
// falls inside a UTF-8 sequence: a sequence the buffer cannot hold whole is left out, so
// that no reader of the buffer meets a lead byte whose sequence runs past the terminator.

#include <cstddef>
#include <cstdio>
#include <cstring>

inline void copyText(char* to, size_t capacity, const char* from) noexcept
{
    if (to == nullptr || capacity == 0)
        return;
    if (from == nullptr)
        from = "";
    std::snprintf(to, capacity, "%s", from);
    const size_t kept = std::strlen(to);
    if (from[kept] == 0)
        return; // not cut
    size_t start = kept;
    while (start > 0 && kept - start < 3 &&
           (static_cast<unsigned char>(to[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return;
    const auto lead = static_cast<unsigned char>(to[start - 1]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > 1 && kept - (start - 1) < length)
        to[start - 1] = 0;
}

// A host's text into a record's name field, cut to the field; a missing text leaves the field
// as it is.
template <size_t N>
void storeName(char (&field)[N], const char* text) noexcept
{
    if (text != nullptr)
        copyText(field, N, text);
}
