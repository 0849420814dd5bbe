#pragma once

// Number conversions of the store's text files, independent of the user's locale: a point
// is the decimal separator whatever LC_NUMERIC or the global C++ locale say.
//
// Both read the longest number at the start of the text (leading blanks allowed, anything
// after the number ignored) and return false, leaving `value` untouched, when the text does
// not begin with a number. Values beyond the type's range saturate (integers) or read as
// 0 (floats), so that no infinity reaches a parameter.

#include <cstdint>

namespace TextNumbers
{
bool parseIntPrefix(const char* text, int32_t& value) noexcept;
bool parseFloatPrefix(const char* text, float& value) noexcept;
} // namespace TextNumbers
