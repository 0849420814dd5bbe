#pragma once

// The folders the system keeps its files in, mapped onto this machine.
//   all-users application data: $VELMORA_APPDATA, else $XDG_DATA_HOME, else ~/.local/share
//   the player's folder: "Velmora/Wavorium" under it, created when missing
//   program files: the installation prefix the build was configured with

#include <juce_core/juce_core.h>

class Folders
{
public:
    static juce::File allUsersAppData();

    // The player's preferences folder. Creating it may fail (read-only disk); the folder
    // is returned all the same so that the callers' own writes report the failure.
    static juce::File playerDataFolder();

    static juce::File programFiles();

    // Paths are refused, not cut, when longer than the system's 260-character buffers.
    static constexpr int maxPathLength = 260;
    static bool fitsPathBuffer(const juce::String& path) noexcept
    {
        return path.getNumBytesAsUTF8() < static_cast<size_t>(maxPathLength);
    }
};
