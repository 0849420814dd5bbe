#pragma once

// The control program's whole working surface. It finds the keyboard through its own
// TcxManager, reads its settings (assignments, global channel, knob mode, octave), shows
// them, lets the user change the channel, the knob mode and the controller number of each
// control picked on the keyboard's picture, and writes everything back with one button.
// Nothing is stored on disk: the keyboard holds the settings.
//
// Threads. Everything here runs on the message thread. The manager raises most events on
// a MIDI input thread; the page hands every event to the message thread and runs the
// reading sequence there, so a request is never sent while the message thread closes the
// search or replaces the keyboard output. The keyboard's input is kept open after the
// search (KbdInputKeeper), so replies that come after the search still arrive.

#include "keyboard/TcxManager.h"
#include "keyboard/ui/KBQCtrlPickerComponent.h"
#include "keyboard/ui/KBTCtrlPickerComponent.h"
#include "keyboard/ui/KbdInputKeeper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

class KbdSettingComponent : public juce::Component,
                            public juce::ActionListener,
                            public TcxManagerListener,
                            public juce::AsyncUpdater,
                            public juce::ComboBox::Listener,
                            public juce::Button::Listener
{
public:
    static constexpr int pageWidth = 680;
    static constexpr int pageHeight = 328;
    static constexpr int knobModeMinimumModel = 257;
    static constexpr int firstIndicatorId = 0x63;
    static constexpr int numIndicators = 8;
    // The controller list opens on groups of sixteen numbers ("0 to 15" ...), each a menu
    // of whole items that fits the page: the 128 names in one column were three times its
    // height and scrolled under their arrows.
    static constexpr int controllersPerGroup = 16;

    static constexpr const char* problemTitle = "Keyboard Problem";
    static constexpr const char* notDetectedText =
        "The keyboard has not been detected. Please correct the problem and try again.";
    static constexpr const char* cannotSetText =
        "The keyboard has not been detected, so it can't be set.";
    static constexpr const char* problemButtonText = "ok";
    static constexpr const char* sentTitle = "Keyboard";
    static constexpr const char* sentText = "The settings have been sent to the keyboard.";

    // ports: the MIDI ports to search (not owned, outliving the page); null means the
    // computer's ports. The search starts at once.
    explicit KbdSettingComponent(TcxMidiPorts* ports = nullptr);
    ~KbdSettingComponent() override;

    // How a "Keyboard Problem", or the news of a send, reaches the user (title, text); tests
    // record it. By default an information box with an "ok" button, or the standard output
    // without a display.
    using MessagePresenter = std::function<void(const juce::String&, const juce::String&)>;
    void setMessagePresenter(MessagePresenter presenter);

    void paint(juce::Graphics& g) override;
    void resized() override;

    void comboBoxChanged(juce::ComboBox* combo) override;
    void buttonClicked(juce::Button* button) override;
    void actionListenerCallback(const juce::String& message) override;
    // Any thread: handed on to the message thread.
    void tcxManagerEvent(int32_t event, int32_t a, int32_t b, int32_t extra) override;
    void handleAsyncUpdate() override;

    // The 128 texts of the controller combo, "7 - Channel Volume", "3 - Undefined".
    static juce::String controllerText(int controller);

    // Tests.
    TcxManager& getManager() noexcept { return manager; }
    int getSelectedControl() const noexcept { return selectedControl; }
    bool isReading() const noexcept { return reading; }
    juce::ComboBox& getChannelCombo() noexcept { return *channelCombo; }
    juce::ComboBox& getKnobModeCombo() noexcept { return *knobModeCombo; }
    juce::ComboBox& getControllerCombo() noexcept { return *ccCombo; }
    juce::TextEditor& getNameField() noexcept { return *nameField; }
    juce::Button& getResetButton() noexcept { return *resetButton; }
    juce::Button& getSendButton() noexcept { return *sendButton; }
    KBTCtrlPickerComponent& getFirstModelPicker() noexcept { return *firstModelPicker; }
    KBQCtrlPickerComponent& getSecondModelPicker() noexcept { return *secondModelPicker; }
    const std::map<int16_t, juce::String>& getControlNames() const noexcept { return controlNames; }

private:
    void readingStep(int32_t event);
    void showProblem(const juce::String& text);
    void buildControlNames();

    std::map<int16_t, juce::String> controlNames;
    // Declared before the manager: the manager's inputs are lent by the keeper.
    std::unique_ptr<KbdInputKeeper> inputKeeper;
    TcxManager manager;
    int selectedControl = -1;
    bool reading = false;
    // A search started by a send without a keyboard: its failure was told already.
    bool searchingAgain = false;
    MessagePresenter presenter;
    juce::WeakReference<KbdSettingComponent> selfReference;

    std::unique_ptr<juce::GroupComponent> globalGroup, controlGroup;
    std::unique_ptr<juce::Label> channelLabel, knobModeLabel, nameLabel, ccLabel;
    std::unique_ptr<juce::ComboBox> channelCombo, knobModeCombo, ccCombo;
    std::unique_ptr<juce::ImageButton> resetButton, sendButton;
    std::unique_ptr<KBTCtrlPickerComponent> firstModelPicker;
    std::unique_ptr<KBQCtrlPickerComponent> secondModelPicker;
    std::unique_ptr<juce::TextEditor> nameField;

    JUCE_DECLARE_WEAK_REFERENCEABLE(KbdSettingComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KbdSettingComponent)
};
