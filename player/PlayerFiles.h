#pragma once

// Where the player's files live. The preferences folder is created when missing each time
// a file in it is asked for; the database folder is "database" under the installation
// folder that the registry names ("installdir"), or none when the registry names none.

#include <juce_core/juce_core.h>

namespace PlayerFiles
{
juce::File preferencesFolder();

juce::File userPresetsFile();     // "user_presets.prefs"
juce::File standalonePrefsFile(); // "standalone.prefs"
juce::File pluginPrefsFile();     // "plugin.prefs"
juce::File preferredPrefsFile();  // "preferred.prefs"
juce::File midiPrefsFile();       // "midi.prefs"
juce::File snapPrefsFile();       // "snap.prefs"

// The installation folder, or an empty File when the registry does not name one.
juce::File installationFolder();
juce::File databaseFolder();

// "<engine id>.wvdtb" in the database folder.
juce::File presetDatabaseFile(int engineId);
} // namespace PlayerFiles
