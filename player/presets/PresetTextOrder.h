#pragma once

// The one order of texts that the preset database uses everywhere (attribute keys, values,
// filter pairs, the browser's sorting): UTF-16 code units, case-sensitive.
//
// juce::String holds UTF-8, whose byte order is code-point order. That differs from
// UTF-16 code-unit order only for characters above U+FFFF, which UTF-16 encodes with lead
// surrogates (0xD800 to 0xDBFF) and which therefore sort below U+E000 to U+FFFF. The
// comparison below compares bytes, decodes the first differing character only when it is
// not ASCII, and lifts U+E000..U+FFFF above every supplementary character: exactly the
// UTF-16 order, without converting the strings.

#include <juce_core/juce_core.h>

#include <set>
#include <string>

struct Utf16Less
{
    static constexpr juce::juce_wchar utf16Rank(juce::juce_wchar c) noexcept
    {
        return (c >= 0xE000 && c <= 0xFFFF) ? c + 0x200000 : c;
    }

    static int compare(const juce::String& a, const juce::String& b) noexcept
    {
        // Byte order is code-point order; only a difference that involves a multi-byte
        // character needs decoding.
        const char* sa = a.getCharPointer().getAddress();
        const char* sb = b.getCharPointer().getAddress();
        // Shared texts (the keys of a database read in one pass) are one and the same.
        if (sa == sb)
            return 0;
        size_t i = 0;
        while (sa[i] == sb[i])
        {
            if (sa[i] == 0)
                return 0;
            ++i;
        }
        const auto ba = static_cast<unsigned char>(sa[i]);
        const auto bb = static_cast<unsigned char>(sb[i]);
        if (ba < 0x80 && bb < 0x80)
            return ba < bb ? -1 : 1;
        while (i > 0 && (static_cast<unsigned char>(sa[i]) & 0xC0) == 0x80)
            --i;
        const auto ca = juce::CharPointer_UTF8(sa + i).getAndAdvance();
        const auto cb = juce::CharPointer_UTF8(sb + i).getAndAdvance();
        return utf16Rank(ca) < utf16Rank(cb) ? -1 : 1;
    }

    bool operator()(const juce::String& a, const juce::String& b) const noexcept
    {
        return compare(a, b) < 0;
    }
};

// A text as UTF-16 code units, for sort keys compared many times over.
inline std::u16string toUtf16Units(const juce::String& text)
{
    std::u16string units;
    units.reserve(static_cast<size_t>(text.length()));
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c >= 0x10000)
        {
            const auto v = c - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
        else
        {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return units;
}

// An ordered set of distinct texts, ascending by UTF-16 code units.
using PresetValueSet = std::set<juce::String, Utf16Less>;
