/*
 * Loads an ordered list of preferred preset identifiers in the constructor, after which the
 * getters answer from memory alone.
 */
#include "engines/meridan/plugin/VelmoraPreferedPresetManager.h"

#include "platform/RegularFile.h"

#include <algorithm>

namespace meridan
{
VelmoraPreferedPresetManager::VelmoraPreferedPresetManager(const juce::File& prefsFile)
    : file(prefsFile)
{
    if (!file.exists())
        return;
    juce::MemoryBlock bytes;
    if (const auto r = RegularFile::read(file, static_cast<size_t>(kMaxFileBytes), bytes);
        r.failed())
    {
        std::printf("Preset Manager : %s ignored : it %s\n", file.getFullPathName().toRawUTF8(),
                    r.getErrorMessage().toRawUTF8());
        return;
    }
    // The stream reads bytes in place without a copy, so bytes has to outlive it.
    juce::MemoryInputStream in(bytes, false);
    while (!in.isExhausted())
    {
        const int position = in.readInt(); // 0 when fewer than 4 bytes remain
        const auto id = in.readString();
        // Records (0, A), (0, B), (9, C) give B, A, C: B pushes A back, and 9 is clamped to 2.
        if (position < 0)
            ids.add(id);
        else
            ids.insert(std::min(position, ids.size()), id);
    }
}

juce::File VelmoraPreferedPresetManager::fileFor(const juce::File& installFolder, int kind)
{
    return installFolder.getChildFile("prefered_preset_" + juce::String(kind) + ".prefs");
}
} // namespace meridan
