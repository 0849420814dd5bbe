/*
 * Reads a number at the start of a text, skipping blanks before it and ignoring whatever follows;
 * when false is returned, the caller's value is left untouched.
 */
#include "engine_framework/TextNumbers.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace
{
bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}
} // namespace

bool TextNumbers::parseIntPrefix(const char* text, int32_t& value) noexcept
{
    if (text == nullptr)
        return false;
    while (isBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    if (!isDigit(*text))
        return false;
    int64_t magnitude = 0;
    // 2147483648, the magnitude of the lowest int32, so that "-2147483648" is read exactly while
    // "2147483648" is cut to 2147483647 below.
    constexpr int64_t limit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    // Further digits are passed over once the limit is reached, so the 64-bit magnitude can't
    // overflow however long the number is.
    for (; isDigit(*text); ++text)
        if (magnitude < limit)
            magnitude = magnitude * 10 + (*text - '0');
    if (magnitude > limit)
        magnitude = limit;
    int64_t result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<int32_t>::max())
        result = std::numeric_limits<int32_t>::max();
    value = static_cast<int32_t>(result);
    return true;
}

bool TextNumbers::parseFloatPrefix(const char* text, float& value) noexcept
{
    if (text == nullptr)
        return false;
    while (isBlank(*text))
        ++text;

    // Only the plain decimal form [+-]digits[.digits][e[+-]digits]: no hexadecimal, no
    // "inf" or "nan", which a C conversion would also accept.
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Past the sign, because from_chars refuses a leading plus; a minus is put back at the end.
    const char* start = p;
    int digits = 0;
    while (isDigit(*p))
        ++p, ++digits;
    if (*p == '.')
    {
        ++p;
        while (isDigit(*p))
            ++p, ++digits;
    }
    // "." and "-" stop here, while ".5" and "5." pass.
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        const char* q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        // An "e" without digits isn't part of the number: "2e" reads as 2.
        if (isDigit(*q))
        {
            while (isDigit(*q))
                ++q;
            p = q;
        }
    }

    float parsed = 0.0f;
    const auto [end, error] = std::from_chars(start, p, parsed, std::chars_format::general);
    (void)end;
    // Numbers too large or too small for a float both read as 0, "1e99" as well as "1e-99".
    if (error == std::errc::result_out_of_range)
        parsed = 0.0f;
    else if (error != std::errc())
        return false;
    value = negative ? -parsed : parsed;
    return true;
}
