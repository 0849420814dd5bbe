#pragma once

// The device settings dialog of the standalone program ("File" > "Audio & Midi
// Preferences..."): JUCE's device selector on the program's device manager,
// with the MIDI inputs to enable. Shown modally on the message thread; closing
// it ends the modal loop.

// Only the lighter modules here: juce_audio_processors declares a
// createPluginFilter() of its own that clashes with the shell's, so it stays
// out of headers the shell includes.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

class StandaloneAudioPreferences : public juce::DialogWindow
{
public:
    static constexpr int contentWidth = 500;
    static constexpr int contentHeight = 350;
    static constexpr const char* title = "Audio Preferences";

    explicit StandaloneAudioPreferences(juce::AudioDeviceManager& deviceManager);
    ~StandaloneAudioPreferences() override;

    // Centred on the main monitor; returns when the dialog is closed.
    void runModally();

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE(StandaloneAudioPreferences)
};
