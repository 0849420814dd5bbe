#pragma once

// A picture of a keyboard's front panel with an invisible button over each physical
// control (KvxCtrlPickerButton). Clicking a control selects it and broadcasts its control
// id as text ("0x40"). The Shift button switches the buttons with two functions to their
// Shift id and announces the selected button again under the new state. The two keyboard
// models (KBTCtrlPickerComponent, KBQCtrlPickerComponent) differ only in their picture and
// their table of buttons. Message thread only.

#include "keyboard/ui/IKbdCtrlPicker.h"
#include "keyboard/ui/KvxCtrlPickerButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class KbdCtrlPicker : public juce::Component,
                      public juce::ActionBroadcaster,
                      public IKbdCtrlPicker,
                      public juce::Button::Listener
{
public:
    static constexpr int pictureWidth = 645;
    static constexpr int pictureHeight = 134;
    static constexpr int controlRadioGroup = 1;

    struct ButtonSpec
    {
        const char* tooltip;
        const char* text; // "0x40", "0x10-0x20" or "Shift"
        int x, y, width, height;
    };

    ~KbdCtrlPicker() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    // Tests and the page: the buttons in table order, Shift among them.
    int getNumButtons() const noexcept { return static_cast<int>(buttons.size()); }
    KvxCtrlPickerButton* getButton(int index) const;
    KvxCtrlPickerButton* findButtonByTooltip(const juce::String& tooltip) const;
    KvxCtrlPickerButton* getShiftButton() const noexcept { return shift; }
    KvxCtrlPickerButton* getSelectedButton() const noexcept { return selected; }
    const juce::Image& getPicture() const noexcept { return picture; }

    // The id a button announces under a Shift state: the part before the hyphen, or after
    // it with Shift on; a text without hyphen whole.
    static juce::String announcedId(const juce::String& buttonText, bool shiftOn);

protected:
    KbdCtrlPicker(const ButtonSpec* specs, int numSpecs, juce::Image picture);

private:
    const ButtonSpec* table;
    std::vector<std::unique_ptr<KvxCtrlPickerButton>> buttons;
    KvxCtrlPickerButton* shift = nullptr;
    KvxCtrlPickerButton* selected = nullptr;
    juce::Image picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KbdCtrlPicker)
};
