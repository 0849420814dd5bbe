#pragma once

// "standalone.prefs" in the player's preferences folder: the audio and MIDI
// device settings of the standalone program, a plain XML document
//   <StandalonePreferences><Audio><DEVICESETUP
//   .../></Audio></StandalonePreferences>
// whose innermost element is JUCE's own saved device state. Read once at
// start-up and written once at shutdown, on the message thread.

#include <juce_core/juce_core.h>

#include <memory>

class StandalonePreferences
{
public:
    static constexpr const char* fileName = "standalone.prefs";
    static constexpr const char* rootTag = "StandalonePreferences";
    static constexpr const char* audioTag = "Audio";

    // The file in Folders::playerDataFolder().
    static juce::File defaultFile();

    // The saved device state, or null when the file is missing, empty, damaged,
    // of another kind or holds no state: the caller then opens the default
    // device.
    static std::unique_ptr<juce::XmlElement> readDeviceState(const juce::File& file);

    // Writes the document with the given state (none leaves "Audio" empty),
    // through a temporary file so that a failed write keeps the previous
    // settings.
    static bool write(const juce::File& file, const juce::XmlElement* deviceState);
};
