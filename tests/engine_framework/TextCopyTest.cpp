// A text into a fixed buffer: terminated, cut to the buffer, and never cut inside a UTF-8
// sequence.

#include "engine_framework/TextCopy.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextCopy, CutsToTheBufferAndNeverInsideAUtf8Sequence)
{
    struct Case
    {
        const char* from;
        size_t capacity;
        const char* expected;
    };
    const Case cases[] = {
        {"short", 16, "short"},
        {"exactly8", 9, "exactly8"},
        {"longer than the buffer", 7, "longer"},
        {"ab\xC3\xA9", 4, "ab"},         // two-byte sequence, one byte room
        {"ab\xC3\xA9", 5, "ab\xC3\xA9"}, // fits whole
        {"a\xF0\x9F\x8E\xB9z", 5, "a"},  // four-byte sequence, three bytes room
        {"a\xF0\x9F\x8E\xB9z", 6, "a\xF0\x9F\x8E\xB9"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 6, "\xE2\x82\xAC"},
        {"latin1 \xE9", 16, "latin1 \xE9"}, // not cut: left as it came
        {nullptr, 4, ""},
    };
    for (const auto& c : cases)
    {
        char buffer[32];
        std::memset(buffer, 'X', sizeof buffer);
        copyText(buffer, c.capacity, c.from);
        EXPECT_EQ(std::string(buffer), c.expected) << (c.from ? c.from : "(null)");
        EXPECT_LT(std::strlen(buffer), c.capacity);
    }
}
