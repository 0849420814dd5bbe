#pragma once

// The one way the system reads an XML text that comes from a file or a host: the player's
// preference files, preset databases and banks, the host state block, the registry store
// and engine F's files. The GUI library's XML reader is not safe on such text: it recurses
// once per element level (40,000 nested elements overflow the stack), walks a text of
// invalid UTF-8 past its end, expands the entities of a document type recursively, loops
// for ever on a processing instruction followed by text inside an element, and turns a
// numeric entity beyond U+10FFFF into bytes no UTF-8 decoder can bound.
//
// So the bytes are checked before the reader sees them: a size cap, strict UTF-8 (no
// over-long forms, no surrogates, nothing past U+10FFFF), then one pass without recursion
// that follows the reader's own grammar and counts the depth, the elements and each
// field's length. The pass accepts only what the reader reads without an error and in the
// same way (anything it is unsure of is refused), so a quote or a comment cannot hide an
// element from it: what it counted is what the reader will build.
//
// Failures read as the end of a sentence about the text ("is not valid UTF-8", "nests
// deeper than 64 elements"): the caller names the file. Stateless; any thread.
//
// What the system writes is put through the same pass before it is written (writeText,
// SafeFileWriter::writeCheckedXml), so that it never writes a file this reader refuses.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace CheckedXml
{
struct Limits
{
    size_t maxBytes; // the whole text
    int maxDepth;    // elements open at once
    int maxElements; // elements in all
    // One attribute value, run of text or CDATA section, in bytes of what it holds once
    // its entities are read (so a field read can be written again and read back).
    size_t maxFieldBytes;
    // Attributes of one element. The GUI library's element keeps them in a list that every
    // look-up by name or index walks from its start, so readers that look attributes up
    // one by one do work that grows with the square of their number.
    int maxAttributes = 256;
};

// The files of the player and the engines, the registry store and the databases: far
// above anything the system writes, well below what would exhaust the stack or memory.
inline constexpr Limits fileLimits{size_t(32) << 20, 64, 1 << 20, size_t(64) << 10};
// The host's state block: one element with a few attributes. Its preset identifier comes
// from a file, so its field cap is the files' one; written out with entities it is at most
// six times as long, well within the block's size cap.
inline constexpr Limits stateLimits{size_t(4) << 20, 16, 4096, size_t(64) << 10, 64};

// A number as the GUI library's number readers take it (an optional sign, digits with an
// optional point, an optional exponent), with a bounded exponent. Those readers gather an
// exponent of any length into an int, which overflows (undefined behaviour) on a text such
// as "1e9999999999"; so every number text from a file or a host is read through here.
// Leading and trailing white space is allowed; anything else is no number.
std::optional<double> readNumber(std::string_view text);
std::optional<double> readNumber(const juce::String& text);

// An element's attribute read as a number: fallback when it is absent, nothing when it is
// there but no number (the element is then refused by its reader).
std::optional<double> numberAttribute(const juce::XmlElement& element, juce::StringRef name,
                                      double fallback);

// RFC 3629 UTF-8: shortest forms only, no surrogates, at most U+10FFFF.
bool isValidUtf8(const char* data, size_t size) noexcept;

// Text of an explicit length as a string; invalid sequences become U+FFFD, so a damaged
// name can never make the string read or write beyond its bytes.
juce::String stringFromUtf8(const char* data, size_t size);
inline juce::String stringFromUtf8(const std::string& text)
{
    return stringFromUtf8(text.data(), text.size());
}

// The checks without parsing. The text ends at its first zero byte or at size; a UTF-8
// byte order mark in front is skipped.
juce::Result check(const void* data, size_t size, const Limits& limits);

// One attribute of an element being read: its name, and its value with the entities read.
struct AttributeView
{
    std::string_view name;
    std::string_view value;
};

// What visit() hands on, in document order. The views stay valid for the call only, except
// the element text that elementClosed gets: that is part of the text visited.
class ElementVisitor
{
public:
    virtual ~ElementVisitor() = default;
    virtual void elementOpened(std::string_view name, const AttributeView* attributes,
                               size_t numAttributes) = 0;
    // The element's whole text, from its '<' to the end of its closing tag (or its "/>"),
    // which parse() reads to the same element.
    virtual void elementClosed(std::string_view text) = 0;
};

// A tag name compared as the GUI library's tag test compares it: ignoring case, by its
// own case mapping. Names the checked reader lets through are ASCII.
inline bool sameTagName(std::string_view name, std::string_view tag) noexcept
{
    if (name.size() != tag.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const auto a = static_cast<juce::juce_wchar>(static_cast<unsigned char>(name[i]));
        const auto b = static_cast<juce::juce_wchar>(static_cast<unsigned char>(tag[i]));
        if (a != b &&
            juce::CharacterFunctions::toUpperCase(a) != juce::CharacterFunctions::toUpperCase(b))
            return false;
    }
    return true;
}

// The checks, handing every element to the visitor as the pass meets it, without building
// any. The result is check()'s: a text that fails may have been visited in part, so a
// visitor keeps what it was given until the result says the whole text is good.
juce::Result visit(const void* data, size_t size, const Limits& limits, ElementVisitor& visitor);

// Checks, then parses. root is null after any failure.
juce::Result parse(const void* data, size_t size, const Limits& limits,
                   std::unique_ptr<juce::XmlElement>& root);
juce::Result parse(const juce::String& text, const Limits& limits,
                   std::unique_ptr<juce::XmlElement>& root);

// As parse, and the root must be named rootTag (exactly, or ignoring case).
juce::Result parseWithRoot(const void* data, size_t size, const Limits& limits,
                           const juce::String& rootTag, bool ignoreCase,
                           std::unique_ptr<juce::XmlElement>& root);

// A whole file, read only when it is a regular file within the size cap (RegularFile);
// its root is compared ignoring case, as the GUI library's tag test does. A missing file
// fails too ("does not exist"); callers that take a missing file as normal test for it
// first, with File::exists(), so that a folder in its place is refused, not skipped.
juce::Result readFile(const juce::File& file, const Limits& limits, const juce::String& rootTag,
                      std::unique_ptr<juce::XmlElement>& root);

// The element on one line, as the GUI library's one-line writer would put it (whose own
// one-line mode reads a null line break after a text followed by an element with
// children). No declaration: the player data stream holds the bare element.
void writeCompact(const juce::XmlElement& element, juce::OutputStream& out);
// The text of a file the system writes: the declaration, the element on one line, and a
// line break. It fails, and text is empty, when the text would not be read back within
// limits: a file at the reader's limits grown by one more preset must not be written in
// place of one that still reads.
juce::Result writeText(const juce::XmlElement& element, const Limits& limits, std::string& text);
} // namespace CheckedXml
