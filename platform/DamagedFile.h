#pragma once

// A file the user's work went into (preferences, user presets, a controller map, the
// registry store) that cannot be read is never saved over: before anything writes that
// file again, its bytes are kept beside it as "<name>.damaged-<n>" (the first n not yet
// taken), and the user is told once, naming both files and why the file was refused.
// Message thread (or whichever thread owns the file's reads and writes).

#include <juce_core/juce_core.h>

namespace DamagedFile
{
// "<name>.damaged-<n>" beside the file, for the first n from 1 that names no file.
juce::File freeAsideName(const juce::File& file);

// Renames the file aside and tells the user; the file is gone from its own name after
// it. Returns the kept file, or File() when there was nothing to keep (missing or empty)
// or the rename failed (the user is told that too, and the file stays where it was).
juce::File moveAside(const juce::File& file, const juce::String& reason);

// Copies the file aside and tells the user, unless a kept copy with the same bytes is
// there already (then that copy is returned and nothing is said): for a file the program
// goes on reading in part. File() when nothing was kept; an empty file is spoken of once a
// process.
juce::File copyAside(const juce::File& file, const juce::String& reason);
} // namespace DamagedFile
