#pragma once

// XML that comes from outside (a preset file's header, the MIDI assignment file), checked
// before the GUI library's XML reader sees it. That reader recurses once per element
// level, expands the entities of a document type declaration recursively, never returns
// from a processing instruction followed by text inside an element, and walks a text of
// invalid UTF-8 past its end. So a text is refused unless it is valid UTF-8, holds at most
// a given number of elements (and so nests no deeper), declares no document type, and has
// processing instructions only before its root. The check trusts no tokenising of its own:
// a quote or comment the reader would not see as one must not hide anything.
//
// Failures read as the end of a sentence about the text ("is not XML", "holds a processing
// instruction"): the caller names the text. Stateless; any thread.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace meridan
{
namespace UntrustedXml
{
// The bytes as text; fails when they are not valid UTF-8. The text ends at the first zero
// byte or at size.
juce::Result textFromUtf8(const void* data, size_t size, juce::String& text);

juce::Result checkStructure(const juce::String& text, int maxElements);

// Checks, then parses the text; its root element must be named rootTag (ignoring case).
// root is null after any failure.
juce::Result parse(const juce::String& text, const juce::String& rootTag, int maxElements,
                   std::unique_ptr<juce::XmlElement>& root);
} // namespace UntrustedXml
} // namespace meridan
