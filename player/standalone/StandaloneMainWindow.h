#pragma once

// The standalone program's one window: it owns the filter, shows the filter's
// editor as its content, owns the device manager that streams audio and MIDI to
// the filter, keeps the device settings in "standalone.prefs" and offers the
// "File" menu. Message thread only.
//
// Start-up order matters: the audio device opens first, so that its ports are
// there while the filter is still being made, and it streams silence until the
// filter has run its initialisation (StandaloneFilterHooks::initialiseBeforeAudio,
// the player's one-time initialisation): only then is the filter attached to it, so
// no block reaches a half-built player. The filter's editor and the window are made
// after that: a note played from the start sounds without waiting for either, and
// the window shows soon after.

#include "player/standalone/AudioFilterStreamingDeviceManager.h"
#include "player/standalone/StandaloneDeviceSetup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AudioFilterBase;
class AudioFilterEditor;

class StandaloneMainWindow : public juce::DocumentWindow, public juce::MenuBarModel
{
public:
    enum MenuCommand
    {
        audioMidiPreferencesCommand = 1,
        optionsCommand = 2,
        quitCommand = 4
    };
    static constexpr int menuBarHeight = 20;

    // The audio device, opened before its window is made.
    struct OpenedDevice
    {
        std::unique_ptr<AudioFilterStreamingDeviceManager> deviceManager;
        StandaloneDeviceSetup::Opening opening;
        // Kept until the window shows (see StandaloneDeviceSetup::startAskingJackServer).
        std::shared_ptr<StandaloneDeviceSetup::JackQuestion> jackQuestion;
    };
    // Opens the device the settings in prefsFile name (or the default one). The JACK
    // server is asked here unless the caller has already put the question
    // (StandaloneDeviceSetup::startAskingJackServer), earlier in the start.
    static OpenedDevice
    openDevice(const juce::File& prefsFile,
               std::shared_ptr<StandaloneDeviceSetup::JackQuestion> jackQuestion = {});

    // The filter, attached to the device, and its editor, made before the window.
    struct AttachedPlayer
    {
        std::unique_ptr<AudioFilterBase> filter;
        std::unique_ptr<AudioFilterEditor> editor; // null when the filter has none
        StandaloneDeviceSetup::Result opened;
        // Last, so that it lets go of the filter first when a window never takes them.
        OpenedDevice device;
    };
    // Makes and initialises the filter, settles the device and attaches the filter to it
    // (printing the device's line), then makes the filter's editor.
    static AttachedPlayer attachPlayer(OpenedDevice device);

    // Writes the device settings back to prefsFile at shutdown.
    StandaloneMainWindow(const juce::String& title, const juce::File& prefsFile,
                         AttachedPlayer player);
    // The same, making and attaching the player first.
    StandaloneMainWindow(const juce::String& title, const juce::File& prefsFile,
                         OpenedDevice device);
    // The same, opening the device first.
    StandaloneMainWindow(const juce::String& title, const juce::File& prefsFile,
                         std::shared_ptr<StandaloneDeviceSetup::JackQuestion> jackQuestion = {});
    ~StandaloneMainWindow() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected(int menuItemID, int topLevelMenuIndex) override;

    // Asks the application to quit; its shutdown deletes this window.
    void closeButtonPressed() override;
    // The window has its editor's size, which only the editor's views change: it has no
    // maximise button, and a size given from outside (a window manager's maximise, another
    // client's resize) is put back at once.
    void maximiseButtonPressed() override {}
    void resized() override;

    AudioFilterBase* getFilter() const noexcept { return filter.get(); }
    AudioFilterEditor* getEditor() const noexcept { return editor; }
    AudioFilterStreamingDeviceManager& getDeviceManager() const noexcept { return *deviceManager; }
    const juce::File& getPreferencesFile() const noexcept { return preferencesFile; }
    // The line the start-up printed about the audio device.
    const juce::String& getAudioDeviceReport() const noexcept { return audioDeviceReport; }

    // The "File" menu's look: the menu bar and its pop-up menu in the colours of the
    // player's dark panels, not the GUI library's default white.
    class MenuLook : public juce::LookAndFeel_V2
    {
    public:
        static constexpr juce::uint32 background = 0xff2a2d33;
        static constexpr juce::uint32 text = 0xffc9d2de;
        static constexpr juce::uint32 highlight = 0xff5f9ad8;
        static constexpr juce::uint32 highlightedText = 0xffffffff;

        MenuLook();
        void drawMenuBarBackground(juce::Graphics& g, int width, int height, bool isMouseOverBar,
                                   juce::MenuBarComponent& menuBar) override;
        void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    };
    juce::LookAndFeel& getMenuLook() noexcept { return menuLook; }

private:
    void showAudioPreferences();
    void toggleOptionsPage();

    // Declared first, so it outlives everything the window builds; the destructor removes
    // the menu bar that uses it.
    MenuLook menuLook;
    std::unique_ptr<AudioFilterBase> filter;
    AudioFilterEditor* editor = nullptr; // the window's content, owned by the window
    std::unique_ptr<AudioFilterStreamingDeviceManager> deviceManager;
    juce::File preferencesFile;
    juce::String audioDeviceReport;

    JUCE_DECLARE_NON_COPYABLE(StandaloneMainWindow)
};
