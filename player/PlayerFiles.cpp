/*
 * Builds each path on request from one of two roots: preference files go through inPreferences,
 * preset databases through installationFolder and then databaseFolder. No path is kept here
 * between calls, and none is checked for an existing file.
 */
#include "player/PlayerFiles.h"

#include "platform/Folders.h"
#include "platform/Registry.h"

namespace
{
juce::File inPreferences(const char* name)
{
    return PlayerFiles::preferencesFolder().getChildFile(name);
}
} // namespace

juce::File PlayerFiles::preferencesFolder()
{
    return Folders::playerDataFolder();
}

juce::File PlayerFiles::userPresetsFile()
{
    return inPreferences("user_presets.prefs");
}

juce::File PlayerFiles::standalonePrefsFile()
{
    return inPreferences("standalone.prefs");
}

juce::File PlayerFiles::pluginPrefsFile()
{
    return inPreferences("plugin.prefs");
}

juce::File PlayerFiles::preferredPrefsFile()
{
    return inPreferences("preferred.prefs");
}

juce::File PlayerFiles::midiPrefsFile()
{
    return inPreferences("midi.prefs");
}

juce::File PlayerFiles::snapPrefsFile()
{
    return inPreferences("snap.prefs");
}

juce::File PlayerFiles::installationFolder()
{
    const auto dir = Registry::readString(RegistryHive::LocalMachine, "SOFTWARE\\Velmora\\Wavorium",
                                          "installdir");
    // The order matters: dir must hold a value before the later tests dereference it. A relative
    // path is refused because juce::File expects an absolute one.
    if (!dir || dir->empty() || !juce::File::isAbsolutePath(juce::String(*dir)))
        return {};
    return juce::File(juce::String(*dir));
}

juce::File PlayerFiles::databaseFolder()
{
    const auto install = installationFolder();
    // An empty File passes on as empty, so callers need only one test.
    return install == juce::File() ? juce::File() : install.getChildFile("database");
}

juce::File PlayerFiles::presetDatabaseFile(int engineId)
{
    const auto folder = databaseFolder();
    // Engine 3 gives "3.wvdtb".
    return folder == juce::File() ? juce::File()
                                  : folder.getChildFile(juce::String(engineId) + ".wvdtb");
}
