#include "player/standalone/StandaloneAudioPreferences.h"

#include "platform/gui/DialogLookAndFeel.h"
#include "player/standalone/StandaloneDeviceSetup.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
// JUCE's selector makes itself as tall as its controls; the dialog keeps its fixed size and
// scrolls the selector when there are more controls than fit.
class PreferencesContent : public juce::Component
{
public:
    explicit PreferencesContent(juce::AudioDeviceManager& deviceManager)
        // The program opens no inputs and plays in stereo; MIDI inputs are the musician's
        // choice.
        : selector(deviceManager, StandaloneDeviceSetup::numInputChannels,
                   StandaloneDeviceSetup::numInputChannels,
                   StandaloneDeviceSetup::numOutputChannels,
                   StandaloneDeviceSetup::numOutputChannels, true, false, true, false)
    {
        viewport.setViewedComponent(&selector, false);
        viewport.setScrollBarsShown(true, false);
        addAndMakeVisible(viewport);
        setSize(StandaloneAudioPreferences::contentWidth,
                StandaloneAudioPreferences::contentHeight);
    }

    void resized() override
    {
        viewport.setBounds(getLocalBounds());
        selector.setSize(viewport.getMaximumVisibleWidth(), selector.getHeight());
    }

private:
    juce::AudioDeviceSelectorComponent selector;
    juce::Viewport viewport;
};
} // namespace

StandaloneAudioPreferences::StandaloneAudioPreferences(juce::AudioDeviceManager& deviceManager)
    : juce::DialogWindow(
          title,
          DialogLookAndFeel::getInstance().findColour(juce::ResizableWindow::backgroundColourId),
          true, true)
{
    // In the colours of the player's display, as its message boxes.
    setLookAndFeel(&DialogLookAndFeel::getInstance());
    setContentOwned(new PreferencesContent(deviceManager), true);
}

StandaloneAudioPreferences::~StandaloneAudioPreferences()
{
    clearContentComponent();
    setLookAndFeel(nullptr);
}

void StandaloneAudioPreferences::runModally()
{
    centreWithSize(getWidth(), getHeight());
    setVisible(true);
    runModalLoop();
}

void StandaloneAudioPreferences::closeButtonPressed()
{
    exitModalState(0);
}
