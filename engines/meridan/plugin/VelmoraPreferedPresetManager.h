#pragma once

// The preferred presets of one kind: "prefered_preset_<kind>.prefs" in the installation
// folder, records up to the end of the file of an int32 little-endian position and a
// zero-terminated UTF-8 identifier, each inserted into the list at its position (clamped
// to the list's length; a negative position appends). The first entry is the preferred
// preset. Read once, at construction; never written. A missing, unreadable or oversized
// file leaves the list empty.
// Message thread.

#include <juce_core/juce_core.h>

namespace meridan
{
class VelmoraPreferedPresetManager
{
public:
    // Far above any real list; bounds the work a damaged file can cause.
    static constexpr juce::int64 kMaxFileBytes = 64 << 10;

    explicit VelmoraPreferedPresetManager(const juce::File& prefsFile);
    virtual ~VelmoraPreferedPresetManager() = default;

    static juce::File fileFor(const juce::File& installFolder, int kind);

    const juce::StringArray& getIds() const noexcept { return ids; }
    juce::String getPreferred() const { return ids.isEmpty() ? juce::String() : ids[0]; }

private:
    juce::File file;
    juce::StringArray ids;
};
} // namespace meridan
