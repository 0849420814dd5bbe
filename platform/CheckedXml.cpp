/*
 * Checks XML bytes against limits on size, depth, counts and field length before JUCE's parser
 * sees them, and writes XML that has passed the same check. Input goes through textOf(), which
 * trims it, then checkView(), which tests size and UTF-8 and runs the Scanner. parse() builds a
 * tree only after that succeeds, while visit() reports elements straight from the scan. The
 * Scanner moves one index forward through the text and tracks nesting with a counter, so deep
 * input costs no call stack. Number reading is a separate form check followed by a conversion.
 */
#include "platform/CheckedXml.h"

#include "platform/RegularFile.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <string_view>
#include <vector>

namespace
{
// The reader's white space, as far as it is the same in every locale; a character that is
// white space to the reader only in some locales makes the scan refuse, never accept.
bool isSpace(unsigned char c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// The reader's name characters below U+0080. Names with other characters are refused: the
// reader classes those by the locale.
bool isNameChar(unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '.';
}

unsigned char lower(unsigned char c) noexcept
{
    // ASCII only, so the result does not change with the locale; bytes from 0x80 up pass through
    // unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Returns -1 for anything that is not a hex digit, which entity() treats as a malformed reference.
// 'F' is lowered first and gives 15.
int hexValue(unsigned char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

juce::String bytesText(size_t n)
{
    return juce::String(static_cast<juce::int64>(n)) + " bytes";
}

// One pass over valid UTF-8 in the reader's grammar, without recursion. Every structural
// character is ASCII, and no byte of a multi-byte sequence is, so bytes stand for
// characters here.
class Scanner
{
public:
    // The text is viewed and the limits are held by reference, so both must outlive the scan. A
    // null visitor turns off all recording of attributes and element starts; the checks stay the
    // same.
    Scanner(const char* bytes, size_t size, const CheckedXml::Limits& l,
            CheckedXml::ElementVisitor* v = nullptr)
        : text(bytes, size)
        , limits(l)
        , visitor(v)
    {
    }

    juce::Result run()
    {
        // Before the root: white space, comments and processing instructions (the XML
        // declaration among them), as the reader skips them.
        for (;;)
        {
            skipSpace();
            if (i >= text.size())
                return fail("holds no element");
            if (startsWith("<!--"))
            {
                // The search starts behind the four opening characters, so the dashes of "<!-->"
                // cannot serve as opening and ending at once.
                if (!skipPast("-->", i + 4))
                    return fail("has an unterminated comment");
                continue;
            }
            if (startsWith("<?"))
            {
                if (!skipPast("?>", i + 2))
                    return fail("has an unterminated processing instruction");
                continue;
            }
            break;
        }
        // Comments were consumed in the loop, so "<!" here can only start a declaration. Without a
        // document type the text cannot define entities of its own.
        if (startsWith("<!"))
            return fail("declares a document type");
        if (byte(i) != '<')
            return fail("is not XML");
        // A root written as <a/> leaves depth at 0 and the loop below never runs; <a> leaves it at
        // 1.
        if (auto r = openElement(); r.failed())
            return r;

        // The contents of the open elements, up to the end of the root; what follows the
        // root the reader never looks at.
        while (depth > 0)
        {
            // White space ahead of a text run is dropped before textRun() starts counting, so it
            // does not add to the field's length.
            skipSpace();
            if (i >= text.size())
                return fail("ends before its elements are closed");
            if (startsWith("<!--"))
            {
                if (!skipPast("-->", i + 4))
                    return fail("has an unterminated comment");
                continue;
            }
            if (startsWith("<?"))
                return fail("holds a processing instruction inside an element");
            if (byte(i) == '<')
            {
                if (byte(i + 1) == '/')
                {
                    // The reader takes everything up to the next '>' as the closing tag.
                    if (!skipPast(">", i + 2))
                        return fail("has an unterminated closing tag");
                    // The name in the closing tag is not compared; depth alone decides when the
                    // root has ended.
                    --depth;
                    if (visitor != nullptr)
                    {
                        // The last entry belongs to the innermost open element. i already stands
                        // behind the '>', so the visitor gets the whole element from its '<' to
                        // the end of its closing tag, and children are reported closed before
                        // their parent.
                        const size_t start = openStarts.back();
                        openStarts.pop_back();
                        visitor->elementClosed(text.substr(start, i - start));
                    }
                    continue;
                }
                if (startsWith("<![CDATA["))
                {
                    // The opener is nine characters long, so the contents start at i + 9. Their
                    // length is counted raw, because entities are not decoded inside CDATA, and
                    // each section is measured apart from the text around it.
                    const auto end = text.find("]]>", i + 9);
                    if (end == std::string_view::npos)
                        return fail("has an unterminated CDATA section");
                    if (end - (i + 9) > limits.maxFieldBytes)
                        return fieldTooLong();
                    i = end + 3;
                    continue;
                }
                // This test must follow those for comments and CDATA, which also begin with "<!".
                if (byte(i + 1) == '!')
                    return fail("holds a declaration inside an element");
                if (auto r = openElement(); r.failed())
                    return r;
                continue;
            }
            if (auto r = textRun(); r.failed())
                return r;
        }
        return juce::Result::ok();
    }

private:
    // Zero stands for the end of the text. textOf() cuts the input at its first zero byte, so no
    // real byte can be mistaken for it, and lookahead such as byte(i + 1) or the name loops need
    // no bounds test of their own.
    unsigned char byte(size_t at) const noexcept
    {
        return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
    }

    // Needs i <= text.size(): compare() throws beyond that, and an exception leaving a noexcept
    // function ends the program. The callers test for the end first. A text that is too short near
    // its end simply compares unequal.
    bool startsWith(const char* s) const noexcept
    {
        return text.compare(i, std::strlen(s), s) == 0;
    }

    // On a miss i stays where it was and the caller reports the error. from may lie beyond the
    // end, where find() just reports no match.
    bool skipPast(const char* s, size_t from) noexcept
    {
        const auto at = text.find(s, from);
        if (at == std::string_view::npos)
            return false;
        i = at + std::strlen(s);
        return true;
    }

    void skipSpace() noexcept
    {
        while (i < text.size() && isSpace(byte(i)))
            ++i;
    }

    static juce::Result fail(const juce::String& why) { return juce::Result::fail(why); }

    juce::Result fieldTooLong() const
    {
        return fail("holds a field longer than " + bytesText(limits.maxFieldBytes));
    }

    // At '<' that opens an element: its name and attributes, up to '>' (the element
    // stays open) or "/>" (it is closed again).
    juce::Result openElement()
    {
        // Kept at the '<', because elementClosed() receives the element's full text, including its
        // opening tag.
        const size_t start = i;
        ++i;
        if (!isNameChar(byte(i)))
            return fail("has a tag without a name");
        while (isNameChar(byte(i)))
            ++i;
        const auto name = text.substr(start + 1, i - start - 1);
        // Counts every element of the document and never falls, while depth falls again on
        // closing. Both are raised before the test, so a limit of 3 accepts the third element and
        // refuses the fourth.
        if (++elements > limits.maxElements)
            return fail("has more than " + juce::String(limits.maxElements) + " elements");
        if (++depth > limits.maxDepth)
            return fail("nests deeper than " + juce::String(limits.maxDepth) + " elements");
        // Restarts the reused attribute list without freeing it. It advances only with a visitor,
        // so attributesHere does the counting for the limit in both modes.
        numAttributes = 0;
        int attributesHere = 0;

        for (;;)
        {
            skipSpace();
            if (i >= text.size())
                return fail("ends inside a tag");
            const auto c = byte(i);
            if (c == '/' && byte(i + 1) == '>')
            {
                // An empty element is opened and closed in one step: depth returns to its former
                // value and nothing goes on openStarts, since start is still at hand.
                i += 2;
                --depth;
                if (visitor != nullptr)
                {
                    announce(name);
                    visitor->elementClosed(text.substr(start, i - start));
                }
                return juce::Result::ok();
            }
            if (c == '>')
            {
                ++i;
                if (visitor != nullptr)
                {
                    // Announced only at the end of the tag, when its attributes are complete. The
                    // start is pushed here and popped by the matching closing tag in run(), which
                    // keeps openStarts as long as depth between tags.
                    announce(name);
                    openStarts.push_back(start);
                }
                return juce::Result::ok();
            }
            if (!isNameChar(c))
                return fail("has a character no tag may hold");
            if (++attributesHere > limits.maxAttributes)
                return fail("has an element with more than " + juce::String(limits.maxAttributes) +
                            " attributes");
            const size_t nameStart = i;
            while (isNameChar(byte(i)))
                ++i;
            const auto attributeName = text.substr(nameStart, i - nameStart);
            skipSpace();
            if (byte(i) != '=')
                return fail("has an attribute without a value");
            ++i;
            skipSpace();
            const auto quote = byte(i);
            if (quote != '"' && quote != '\'')
                return fail("has an attribute value without quotes");
            ++i;
            const size_t valueStart = i;
            // Stays null as long as the value holds no entity; then the value is a view of the
            // text itself. decoded counts the value's length in UTF-8 in either case.
            std::string* decodedValue = nullptr;
            size_t decoded = 0;
            // Most values hold no entity: up to the quote in one step, when no '&' comes
            // first; the loop below takes every other value.
            if (const void* end = std::memchr(text.data() + i, quote, text.size() - i))
            {
                const auto length =
                    static_cast<size_t>(static_cast<const char*>(end) - (text.data() + i));
                if (std::memchr(text.data() + i, '&', length) == nullptr)
                {
                    // i lands on the closing quote, so the loop below stops at its first
                    // comparison and the limit test still sees the right length.
                    i += length;
                    decoded = length;
                }
            }
            for (;;)
            {
                if (i >= text.size())
                    return fail("has an unterminated attribute value");
                const auto v = byte(i);
                if (v == quote)
                    break;
                if (v == '&')
                {
                    // Only a value with entities is copied out; the others are read where
                    // they stand.
                    if (visitor != nullptr && decodedValue == nullptr)
                    {
                        // The slot starts with the plain bytes read so far, and the loop appends
                        // the rest. For a&amp;b it holds "a" first, entity() adds the '&' and the
                        // last byte follows, giving three bytes.
                        decodedValue = &decodedSlot(numAttributes);
                        decodedValue->assign(text.data() + valueStart, i - valueStart);
                    }
                    // entity() moves i past the semicolon and adds to decoded itself, so the loop
                    // must not advance again.
                    if (auto r = entity(decoded, decodedValue); r.failed())
                        return r;
                    continue;
                }
                if (decodedValue != nullptr)
                    decodedValue->push_back(static_cast<char>(v));
                ++i;
                ++decoded;
            }
            // Measured on the decoded length: "&amp;" counts as 1 byte, not 5.
            if (decoded > limits.maxFieldBytes)
                return fieldTooLong();
            if (visitor != nullptr)
                addAttribute(attributeName, decodedValue != nullptr
                                                ? std::string_view(*decodedValue)
                                                : text.substr(valueStart, i - valueStart));
            // Steps over the closing quote only now, because i marked the end of the value for the
            // view above.
            ++i;
        }
    }

    std::string& decodedSlot(size_t index)
    {
        // Views of earlier values of the same tag point into these strings. A short string may
        // keep its characters inside the object, so moving it to grow the container would leave
        // such a view dangling.
        if (decodedValues.size() <= index)
            decodedValues.resize(index + 1);
        decodedValues[index].clear();
        return decodedValues[index];
    }

    void addAttribute(std::string_view name, std::string_view value)
    {
        // numAttributes never exceeds the vector's size here, so one more entry is enough. The
        // vector stays as long as the tag with the most attributes needed, and entries beyond
        // numAttributes are leftovers.
        if (attributes.size() <= numAttributes)
            attributes.resize(numAttributes + 1);
        attributes[numAttributes++] = {name, value};
    }

    // The views and the pointer hold only for the duration of the call, as the next tag overwrites
    // the list and the decoded strings. A visitor that keeps a name or value must copy it. The
    // pointer may be null when the count is 0.
    void announce(std::string_view name)
    {
        visitor->elementOpened(name, attributes.data(), numAttributes);
    }

    // Text between tags, with the comments the reader skips inside it, up to the next
    // '<' of anything else.
    juce::Result textRun()
    {
        // Not reset at a comment, so the text on both sides counts as one field: ab<!-- x -->cd
        // has 4 bytes.
        size_t decoded = 0;
        for (;;)
        {
            if (i >= text.size())
                return fail("ends before its elements are closed");
            const auto c = byte(i);
            if (c == '<')
            {
                // Leaves i on the '<', which run() then examines as a tag, CDATA section or
                // declaration.
                if (!startsWith("<!--"))
                    break;
                if (!skipPast("-->", i + 4))
                    return fail("has an unterminated comment");
                continue;
            }
            if (c == '&')
            {
                if (auto r = entity(decoded); r.failed())
                    return r;
                continue;
            }
            ++i;
            ++decoded;
        }
        if (decoded > limits.maxFieldBytes)
            return fieldTooLong();
        return juce::Result::ok();
    }

    // At '&': only the five named entities and numeric ones for a character that UTF-8 can
    // carry. The reader would look anything else up in a document type. decoded grows by
    // the entity's length in UTF-8: fields are bounded by what they hold, not by how they
    // are written, so that what was read can always be written and read again.
    juce::Result entity(size_t& decoded, std::string* out = nullptr)
    {
        // The semicolon is part of each name, so "&ampx" matches none of them. Letter case is
        // ignored, so "&AMP;" is accepted like "&amp;".
        static constexpr const char* named[] = {"amp;", "quot;", "apos;", "lt;", "gt;"};
        ++i;
        for (const char* name : named)
        {
            const size_t n = std::strlen(name);
            bool same = i + n <= text.size();
            for (size_t k = 0; same && k < n; ++k)
                same = lower(byte(i + k)) == static_cast<unsigned char>(name[k]);
            if (same)
            {
                i += n;
                ++decoded;
                if (out != nullptr)
                    out->push_back(replacement(name));
                return juce::Result::ok();
            }
        }
        if (byte(i) != '#')
            return fail("holds an entity that is not one of XML's own");
        ++i;
        const bool hex = byte(i) == 'x' || byte(i) == 'X';
        if (hex)
            ++i;
        // Six hex or seven decimal digits are enough for U+10FFFF, which is 1114111. The largest
        // values they can form, 0xFFFFFF and 9999999, cannot overflow 32 bits. Leading zeros count
        // as digits too.
        const int maxDigits = hex ? 6 : 7;
        uint32_t value = 0;
        int digits = 0;
        // At the end of the text byte() gives 0, which is no digit, so an unterminated reference
        // fails here rather than running on.
        for (; byte(i) != ';'; ++i, ++digits)
        {
            const int d =
                hex ? hexValue(byte(i)) : (byte(i) >= '0' && byte(i) <= '9' ? byte(i) - '0' : -1);
            if (d < 0 || digits >= maxDigits)
                return fail("holds a malformed character reference");
            // For "&#x41;" the value goes from 4 to 4 * 16 + 1 = 65, the letter A.
            value = value * (hex ? 16u : 10u) + static_cast<uint32_t>(d);
        }
        ++i;
        // Refuses "&#;", zero, values beyond Unicode's range and the surrogates, which UTF-8
        // cannot carry. appendUtf8() relies on this and tests nothing itself.
        if (digits == 0 || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return fail("holds a character reference to no character");
        // The length the character takes in UTF-8: U+20AC lies below 0x10000 and adds 3.
        decoded += value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
        if (out != nullptr)
            appendUtf8(*out, value);
        return juce::Result::ok();
    }

    // Expects a name from the table in entity(). The first letter settles it except for "amp;" and
    // "apos;", which differ in the second; "gt;" takes the default.
    static char replacement(const char* entityName) noexcept
    {
        switch (entityName[0])
        {
        case 'a':
            return entityName[1] == 'm' ? '&' : '\'';
        case 'q':
            return '"';
        case 'l':
            return '<';
        default:
            return '>';
        }
    }

    // The lead byte carries the length mark and the top bits, and each later byte carries six
    // bits. U+20AC becomes E2 82 AC: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C.
    static void appendUtf8(std::string& out, uint32_t c)
    {
        if (c < 0x80)
        {
            out.push_back(static_cast<char>(c));
            return;
        }
        if (c < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        }
        else if (c < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        }
        // The last six bits are the same step for the two, three and four byte forms; the one byte
        // form has returned already.
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }

    std::string_view text;
    const CheckedXml::Limits& limits;
    CheckedXml::ElementVisitor* const visitor;
    // The next unread byte. It only moves forward.
    size_t i = 0;
    int depth = 0;
    int elements = 0;

    // Only with a visitor: where each open element starts, and the current tag's
    // attributes (kept from tag to tag, so a long file allocates for them once).
    std::vector<size_t> openStarts;
    std::vector<CheckedXml::AttributeView> attributes;
    std::deque<std::string> decodedValues; // growing keeps the earlier values where they are
    size_t numAttributes = 0;
};

// The text proper: up to the first zero byte, without a UTF-8 byte order mark.
std::string_view textOf(const void* data, size_t size) noexcept
{
    // The result is a view into the caller's bytes and lives no longer than they do. Empty input
    // gives an empty view, which the scan later refuses because it holds no element.
    if (data == nullptr || size == 0)
        return {};
    const auto* bytes = static_cast<const char*>(data);
    if (const void* zero = std::memchr(bytes, 0, size))
        size = static_cast<size_t>(static_cast<const char*>(zero) - bytes);
    // Done after the cut at zero, so the three bytes compared belong to the text that is kept.
    if (size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0)
    {
        bytes += 3;
        size -= 3;
    }
    return {bytes, size};
}

juce::Result checkView(std::string_view text, size_t rawSize, const CheckedXml::Limits& limits,
                       CheckedXml::ElementVisitor* visitor = nullptr)
{
    // Measures the input as it was given, so a byte order mark and anything behind a zero byte
    // count as well. It comes before the UTF-8 pass and the scan, which therefore never run on
    // oversized input.
    if (rawSize > limits.maxBytes)
        return juce::Result::fail("is larger than " + bytesText(limits.maxBytes));
    // Must precede the scan, which treats bytes as characters and relies on multi-byte sequences
    // being whole.
    if (!CheckedXml::isValidUtf8(text.data(), text.size()))
        return juce::Result::fail("is not valid UTF-8");
    return Scanner(text.data(), text.size(), limits, visitor).run();
}
} // namespace

bool CheckedXml::isValidUtf8(const char* data, size_t size) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    while (i < size)
    {
        // Eight ASCII bytes at a time, which is nearly all of any file of the system.
        uint64_t eight = 0;
        if (size - i >= sizeof(eight))
        {
            // Copied rather than read through a cast pointer, since s + i need not be aligned for
            // a 64-bit read.
            std::memcpy(&eight, s + i, sizeof(eight));
            // The mask picks the top bit of each byte. All clear means eight ASCII bytes, whatever
            // the machine's byte order.
            if ((eight & 0x8080808080808080ull) == 0)
            {
                i += sizeof(eight);
                continue;
            }
        }
        const unsigned b = s[i];
        if (b < 0x80)
        {
            ++i;
            continue;
        }
        size_t extra = 0;
        unsigned low = 0x80, high = 0xBF; // range of the second byte
        // 0xC0 and 0xC1 could only begin overlong forms of ASCII characters, so two-byte sequences
        // start at 0xC2.
        if (b >= 0xC2 && b <= 0xDF)
            extra = 1;
        else if (b >= 0xE0 && b <= 0xEF)
        {
            extra = 2;
            if (b == 0xE0)
                low = 0xA0; // shorter forms
            else if (b == 0xED)
                high = 0x9F; // surrogates
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            extra = 3;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F; // beyond U+10FFFF
        }
        else
            return false;
        // The sequence needs extra + 1 bytes. A three-byte lead with two bytes left gives 2 <= 2
        // and is refused before anything beyond the end is read.
        if (size - i <= extra)
            return false;
        // Only the second byte has a range that depends on the lead; the ones after it just need
        // the form 10xxxxxx.
        if (s[i + 1] < low || s[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

juce::String CheckedXml::stringFromUtf8(const char* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    if (const void* zero = std::memchr(data, 0, size))
        size = static_cast<size_t>(static_cast<const char*>(zero) - data);
    // An invalid byte grows to three when it is replaced, so a quarter of int's range leaves the
    // cleaned text within an int. A cut through the middle of a character leaves invalid bytes,
    // which are replaced like others.
    constexpr size_t maxSize = static_cast<size_t>(std::numeric_limits<int>::max() / 4);
    if (size > maxSize)
        size = maxSize;
    if (isValidUtf8(data, size))
        return juce::String::fromUTF8(data, static_cast<int>(size));

    // Valid runs as they are, each invalid byte as U+FFFD.
    std::string cleaned;
    cleaned.reserve(size + 16);
    size_t i = 0;
    while (i < size)
    {
        size_t run = 1;
        const auto b = static_cast<unsigned char>(data[i]);
        if (b >= 0x80)
        {
            // The lead byte only suggests a length, and isValidUtf8() decides. A stray 0x80 is
            // tried with 2 and refused, as it cannot start a sequence.
            run = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            if (run > size - i || !isValidUtf8(data + i, run))
            {
                cleaned += "\xEF\xBF\xBD";
                // Gives up one byte only, so a good character right behind it survives: C3 41
                // becomes U+FFFD followed by "A".
                ++i;
                continue;
            }
        }
        cleaned.append(data + i, run);
        i += run;
    }
    return juce::String::fromUTF8(cleaned.data(), static_cast<int>(cleaned.size()));
}

juce::Result CheckedXml::check(const void* data, size_t size, const Limits& limits)
{
    return checkView(textOf(data, size), size, limits);
}

// The visitor is called while the scan is still running, so it may have received elements by the
// time a later fault is found. What it gathered counts only if the result is ok.
juce::Result CheckedXml::visit(const void* data, size_t size, const Limits& limits,
                               ElementVisitor& visitor)
{
    return checkView(textOf(data, size), size, limits, &visitor);
}

juce::Result CheckedXml::parse(const void* data, size_t size, const Limits& limits,
                               std::unique_ptr<juce::XmlElement>& root)
{
    // Cleared first, so a failure never leaves the caller with an earlier tree.
    root.reset();
    const auto text = textOf(data, size);
    if (auto r = checkView(text, size, limits); r.failed())
        return r;
    // Built from the same trimmed view that was checked, so the reader gets exactly the bytes the
    // limits were applied to.
    juce::XmlDocument document(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
    root = document.getDocumentElement();
    if (root == nullptr)
    {
        const auto error = document.getLastParseError();
        return juce::Result::fail("is not XML" +
                                  (error.isNotEmpty() ? " (" + error + ")" : juce::String()));
    }
    return juce::Result::ok();
}

juce::Result CheckedXml::parse(const juce::String& text, const Limits& limits,
                               std::unique_ptr<juce::XmlElement>& root)
{
    return parse(text.toRawUTF8(), text.getNumBytesAsUTF8(), limits, root);
}

juce::Result CheckedXml::parseWithRoot(const void* data, size_t size, const Limits& limits,
                                       const juce::String& rootTag, bool ignoreCase,
                                       std::unique_ptr<juce::XmlElement>& root)
{
    if (auto r = parse(data, size, limits, root); r.failed())
        return r;
    // A copy of the tag, so the message below can still name it after the tree is gone.
    const auto found = root->getTagName();
    // An empty rootTag accepts whatever root was found.
    if (rootTag.isEmpty() || (ignoreCase ? found.equalsIgnoreCase(rootTag) : found == rootTag))
        return juce::Result::ok();
    root.reset();
    return juce::Result::fail("is a <" + found + ">, not a <" + rootTag + ">");
}

juce::Result CheckedXml::readFile(const juce::File& file, const Limits& limits,
                                  const juce::String& rootTag,
                                  std::unique_ptr<juce::XmlElement>& root)
{
    // Needed although parse() clears root too: a failed read returns before parse() is reached.
    root.reset();
    juce::MemoryBlock bytes;
    if (auto r = RegularFile::read(file, limits.maxBytes, bytes); r.failed())
        return r;
    return parseWithRoot(bytes.getData(), bytes.getSize(), limits, rootTag, true, root);
}

// Checks the form of the whole text before converting it, so "12px" gives no value instead of 12.
// A result means that the text is well formed, not that the number is finite, since "nan" and
// "-inf" pass as well.
std::optional<double> CheckedXml::readNumber(std::string_view text)
{
    const auto at = [&text](size_t k) noexcept
    { return static_cast<unsigned char>(k < text.size() ? text[k] : 0); };
    const auto isDigit = [](unsigned char c) noexcept { return c >= '0' && c <= '9'; };
    const auto is = [&](size_t k, const char* word) noexcept
    {
        for (size_t n = 0; word[n] != 0; ++n)
            if (lower(at(k + n)) != static_cast<unsigned char>(word[n]))
                return false;
        return true;
    };
    // Exponents beyond this are far outside a double, and too short to overflow an int
    // however many digits the number itself has within a field's cap.
    constexpr int maxExponentDigits = 4;

    size_t i = 0;
    while (isSpace(at(i)))
        ++i;
    const size_t start = i;
    if (at(i) == '+' || at(i) == '-')
        ++i;
    // Only the three letters are taken; the rest of "infinity" then fails the test for trailing
    // characters.
    if (is(i, "nan") || is(i, "inf"))
        i += 3;
    else
    {
        // Counts the digits on both sides of the point together, so ".5" and "5." pass while "."
        // alone does not.
        size_t digits = 0;
        for (; isDigit(at(i)); ++i)
            ++digits;
        if (at(i) == '.')
            for (++i; isDigit(at(i)); ++i)
                ++digits;
        if (digits == 0)
            return std::nullopt;
        if (at(i) == 'e' || at(i) == 'E')
        {
            ++i;
            if (at(i) == '+' || at(i) == '-')
                ++i;
            if (!isDigit(at(i)))
                return std::nullopt;
            // Leading zeros do not count towards the cap: "1e00012" has two significant digits and
            // passes, "1e12345" has five and does not.
            while (at(i) == '0')
                ++i;
            int significant = 0;
            for (; isDigit(at(i)); ++i)
                if (++significant > maxExponentDigits)
                    return std::nullopt;
        }
    }
    const size_t end = i;
    while (isSpace(at(i)))
        ++i;
    // Comparing with the size also catches a zero byte inside the text, which at() cannot tell
    // from the end.
    if (i != text.size())
        return std::nullopt;
    // The view need not end in a zero, and the conversion reads up to one, so the number is copied
    // out.
    const std::string number(text.substr(start, end - start));
    return juce::CharPointer_UTF8(number.c_str()).getDoubleValue();
}

std::optional<double> CheckedXml::readNumber(const juce::String& text)
{
    return readNumber(std::string_view(text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

// Keeps two cases apart: a missing attribute gives the fallback, while one that is present but
// malformed gives no value, so the caller can report it.
std::optional<double> CheckedXml::numberAttribute(const juce::XmlElement& element,
                                                  juce::StringRef name, double fallback)
{
    if (!element.hasAttribute(name))
        return fallback;
    return readNumber(element.getStringAttribute(name));
}

namespace
{
// Characters the GUI library's writer copies as they are; every other one it writes as an
// entity.
bool isWrittenAsIs(juce::juce_wchar c) noexcept
{
    // strchr() also finds the terminating zero of its list, hence the separate test that c is not
    // 0.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c < 128 &&
            std::strchr(" .,;:-()_+=?!$#@[]/|*%~{}'\\", static_cast<int>(c)) != nullptr && c != 0);
}

// Characters beyond ASCII become decimal references, so U+00E9 is written as "&#233;".
// changeNewLines does the same for line breaks, which attribute values need because XML readers
// may turn a raw one into a space.
void writeEscaped(juce::OutputStream& out, const juce::String& text, bool changeNewLines)
{
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isWrittenAsIs(c))
            out.writeByte(static_cast<char>(c));
        else if (c == '&')
            out << "&amp;";
        else if (c == '"')
            out << "&quot;";
        else if (c == '>')
            out << "&gt;";
        else if (c == '<')
            out << "&lt;";
        else if ((c == '\n' || c == '\r') && !changeNewLines)
            out.writeByte(static_cast<char>(c));
        else
            out << "&#" << static_cast<int>(c) << ';';
    }
}
} // namespace

// Calls itself once per nesting level, so the tree's depth is paid for in stack. It adds no
// indentation or line breaks, which could otherwise become part of the text.
void CheckedXml::writeCompact(const juce::XmlElement& element, juce::OutputStream& out)
{
    if (element.isTextElement())
    {
        writeEscaped(out, element.getText(), false);
        return;
    }
    out.writeByte('<');
    out << element.getTagName();
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        out.writeByte(' ');
        out << element.getAttributeName(i);
        out.write("=\"", 2);
        writeEscaped(out, element.getAttributeValue(i), true);
        out.writeByte('"');
    }
    // Text is a child element too, so only an element with neither text nor children takes the
    // short form.
    if (element.getFirstChildElement() == nullptr)
    {
        out.write("/>", 2);
        return;
    }
    out.writeByte('>');
    for (auto* child = element.getFirstChildElement(); child != nullptr;
         child = child->getNextElement())
        writeCompact(*child, out);
    out.write("</", 2);
    out << element.getTagName();
    out.writeByte('>');
}

juce::Result CheckedXml::writeText(const juce::XmlElement& element, const Limits& limits,
                                   std::string& text)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    writeCompact(element, out);
    out.writeByte('\n');
    text.assign(static_cast<const char*>(out.getData()), out.getDataSize());
    // Applies the reading limits to the finished output, declaration included, so text that would
    // be refused on reading is reported now. The caller then gets an empty string rather than the
    // rejected text.
    if (auto r = check(text.data(), text.size(), limits); r.failed())
    {
        text.clear();
        return r;
    }
    return juce::Result::ok();
}
