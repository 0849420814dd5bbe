#include "engines/meridan/plugin/VelmoraPreferedPresetManager.h"

#include <algorithm>

namespace meridan
{
VelmoraPreferedPresetManager::VelmoraPreferedPresetManager(const juce::File& prefsFile)
    : file(prefsFile)
{
    if (!file.existsAsFile())
        return;
    if (file.getSize() > kMaxFileBytes)
    {
        std::printf("Preset Manager : %s ignored : more than %d bytes\n",
                    file.getFullPathName().toRawUTF8(), static_cast<int>(kMaxFileBytes));
        return;
    }
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return;
    juce::MemoryInputStream in(bytes, false);
    while (!in.isExhausted())
    {
        const int position = in.readInt(); // 0 when fewer than 4 bytes remain
        const auto id = in.readString();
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
