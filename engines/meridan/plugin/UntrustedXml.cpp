/*
 * Turns raw bytes into text, and text into an XML tree whose root has the wanted name. parse()
 * runs the structure scan first, so the document reader only sees text that passed it. The scan is
 * a single pass over each '<', with a running element count as its only state.
 */
#include "engines/meridan/plugin/UntrustedXml.h"

#include <cstring>
#include <limits>

namespace meridan
{
namespace
{
// A text shorter than the prefix mismatches at its terminating zero, so p never moves past the
// end.
bool startsWith(juce::String::CharPointerType p, const char* text)
{
    for (; *text != 0; ++text, ++p)
        if (*p != static_cast<juce::juce_wchar>(static_cast<unsigned char>(*text)))
            return false;
    return true;
}
} // namespace

juce::Result UntrustedXml::textFromUtf8(const void* data, size_t size, juce::String& text)
{
    text = juce::String();
    const auto* bytes = static_cast<const char*>(data);
    if (size == 0 || bytes == nullptr)
        return juce::Result::ok();
    const void* zero = std::memchr(bytes, 0, size);
    const size_t length =
        zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : size;
    // The length test comes first because the validity check takes an int.
    if (length > static_cast<size_t>(std::numeric_limits<int>::max()) ||
        !juce::CharPointer_UTF8::isValidString(bytes, static_cast<int>(length)))
        return juce::Result::fail("is not valid UTF-8");
    text = juce::String::fromUTF8(bytes, static_cast<int>(length));
    return juce::Result::ok();
}

juce::Result UntrustedXml::checkStructure(const juce::String& text, int maxElements)
{
    int elements = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        if (*p != '<')
            continue;
        const auto next = p[1];
        if (next == '?')
        {
            if (elements > 0)
                return juce::Result::fail("holds a processing instruction");
            continue;
        }
        if (next == '!')
        {
            // Only the opener is passed over; the scan goes on inside, so "<!-- <b> -->" still
            // counts one element.
            if (startsWith(p, "<!--") || startsWith(p, "<![CDATA["))
                continue;
            return juce::Result::fail("declares a document type");
        }
        if (next == '/')
            continue;
        // Closing tags were skipped above: with maxElements 2, "<a><b/></a>" reaches 2 and passes,
        // and a third opening tag fails. A '<' ending the text counts too.
        if (++elements > maxElements)
            return juce::Result::fail("has more than " + juce::String(maxElements) + " elements");
    }
    return juce::Result::ok();
}

juce::Result UntrustedXml::parse(const juce::String& text, const juce::String& rootTag,
                                 int maxElements, std::unique_ptr<juce::XmlElement>& root)
{
    root.reset();
    if (const auto structure = checkStructure(text, maxElements); structure.failed())
        return structure;
    juce::XmlDocument document(text);
    root = document.getDocumentElement();
    if (root == nullptr)
    {
        const auto error = document.getLastParseError();
        return juce::Result::fail("is not XML" +
                                  (error.isNotEmpty() ? " (" + error + ")" : juce::String()));
    }
    if (!root->getTagName().equalsIgnoreCase(rootTag))
    {
        // Copied before the reset, which destroys the element holding the name.
        const auto found = root->getTagName();
        root.reset();
        return juce::Result::fail("is a <" + found + ">, not a <" + rootTag + ">");
    }
    return juce::Result::ok();
}
} // namespace meridan
