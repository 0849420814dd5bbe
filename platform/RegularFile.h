#pragma once

// The one way the system reads a file it did not just write itself: the player's
// preference files, the databases, the registry store, the engines' stores and controller
// maps. Only a regular file (or a link to one) is read. A FIFO would block the open or the
// read for good, a device such as /dev/zero reports a size of 0 and never ends, and a
// folder reads as nothing at all; each is refused with the kind of thing it is.
//
// The size the file system reports is only a hint: the read itself stops one byte past
// the cap, so a file that grows while it is read, or lies about its size, is refused
// without reading more.
//
// Failures read as the end of a sentence about the file ("is a FIFO, not a regular file"),
// as CheckedXml's do. Stateless; any thread but the audio thread.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace RegularFile
{
// The reason given for a path that names nothing.
inline constexpr const char* missingReason = "does not exist";

// Ok for a regular file; missingReason, or what the path names instead.
juce::Result check(const std::string& path);
inline juce::Result check(const juce::File& file)
{
    return check(file.getFullPathName().toStdString());
}

// The whole file, when it is a regular file of at most maxBytes bytes; bytes is empty
// after any failure.
juce::Result read(const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes);

// A C stream for reading ("r", "rb", "r+"...) on a regular file, opened without blocking
// on a FIFO; null otherwise, with the reason in why when it is given.
std::FILE* openStream(const std::string& path, const char* mode, juce::String* why = nullptr);
} // namespace RegularFile
