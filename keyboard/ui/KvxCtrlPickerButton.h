#pragma once

// An invisible button over one control of a keyboard picture. It shows only how it is
// used: a light veil and corner marks under the mouse, a red tint while selected. Its text
// (never drawn) is the control id it stands for, "0x40", or the normal and the Shift id,
// "0x10-0x20".

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class KvxCtrlPickerButton : public juce::Button
{
public:
    static constexpr int initialWidth = 60;
    static constexpr int initialHeight = 40;

    // ARGB colours of the states.
    static constexpr juce::uint32 overColour = 0x20FFFFFF;
    static constexpr juce::uint32 pressedColour = 0x40FFFFFF;
    static constexpr juce::uint32 selectedColour = 0x60FF8080;
    static constexpr juce::uint32 selectedOverColour = 0x40FF8080;
    static constexpr juce::uint32 markFillColour = 0x40FFFFFF;
    static constexpr juce::uint32 markStrokeColour = 0xE0000000;
    static constexpr float markStrokeWidth = 3.0f;

    explicit KvxCtrlPickerButton(const juce::String& name);

    void resized() override;
    void paintButton(juce::Graphics& g, bool mouseOver, bool pressed) override;

    // The four corner marks (top left, top right, bottom left, bottom right) of the
    // current size; the second set is the same four.
    const std::array<juce::Path, 4>& getCornerMarks(int set) const
    {
        return set == 0 ? firstMarks : secondMarks;
    }

private:
    void drawMarks(juce::Graphics& g, const std::array<juce::Path, 4>& marks) const;

    std::array<juce::Path, 4> firstMarks, secondMarks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KvxCtrlPickerButton)
};
