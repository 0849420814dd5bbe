/*
 * Works out the base folders from environment variables, the home directory and a build-time
 * macro, keeping nothing between calls: a changed variable takes effect at the next call.
 */
#include "platform/Folders.h"

#include <cstdlib>

#ifndef WAVORIUM_INSTALL_PREFIX
#define WAVORIUM_INSTALL_PREFIX "/usr/local"
#endif

juce::File Folders::allUsersAppData()
{
    // A variable set to an empty string counts as unset, so the next choice is tried.
    if (const char* explicitPath = std::getenv("VELMORA_APPDATA"); explicitPath && *explicitPath)
        return juce::File(juce::String(explicitPath));
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return juce::File(juce::String(xdg));
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory)
        .getChildFile(".local")
        .getChildFile("share");
}

juce::File Folders::playerDataFolder()
{
    auto folder = allUsersAppData().getChildFile("Velmora").getChildFile("Wavorium");
    if (!folder.isDirectory())
        folder.createDirectory();
    return folder;
}

juce::File Folders::programFiles()
{
    return juce::File(juce::String(WAVORIUM_INSTALL_PREFIX));
}
