/*
 * Supplies the second model's button table and picture to the KbdCtrlPicker base, and its control
 * ids to whoever calls buildControlList. The table and the id list are separate constants, so a
 * change to the model's controls may need an edit in both. For instance, 0x31 and 0x32 are listed
 * without a button of their own.
 */
#include "keyboard/ui/KBQCtrlPickerComponent.h"

#include "keyboard/ui/KeyboardSkin.h"

#include <iterator>

namespace
{
// Bounds on the picture (x, y, width, height).
constexpr KbdCtrlPicker::ButtonSpec buttonSpecs[] = {
    {"Joystick Up - Modulation Wheel Setting", "0x40", 64, 0, 24, 32},
    {"Level Setting", "0x30", 222, 25, 26, 24},
    {"Cutoff Knob Setting/Attack", "0x01-0x0B", 274, 25, 26, 24},
    {"Reso Knob Setting/Decay", "0x02-0x0C", 312, 24, 26, 24},
    {"Chorus Mix Knob Setting/Sustain", "0x09-0x0D", 353, 25, 26, 24},
    {"Delay Mix Knob Setting/Release", "0x0A-0x0E", 392, 24, 26, 24},
    {"Preset - Button Setting", "0x10-0x20", 136, 30, 27, 14},
    {"Preset + Button Setting", "0x11-0x21", 170, 30, 27, 14},
    {"Snapshot #1 Button Setting", "0x12-0x22", 441, 31, 27, 14},
    {"Snapshot #2 Button Setting", "0x13-0x23", 475, 31, 27, 14},
    {"Snapshot #3 Button Setting", "0x14-0x24", 508, 31, 27, 14},
    {"Snapshot #4 Button Setting", "0x15-0x25", 542, 31, 27, 14},
    {"Activate Shift Mode", "Shift", 581, 30, 26, 14},
    {"Sustain Pedal Setting", "0x50", 358, 102, 19, 18},
    {"Joystick Down - Extra Wheel Setting", "0x42", 64, 32, 24, 32},
};

// The ids this model offers, in the order its settings list them.
constexpr int controlIds[] = {0x40, 0x42, 0x30, 0x01, 0x02, 0x09, 0x0A, 0x0B,
                              0x0C, 0x0D, 0x0E, 0x31, 0x32, 0x20, 0x21, 0x12,
                              0x13, 0x14, 0x15, 0x22, 0x23, 0x24, 0x25, 0x50};
} // namespace

// The base receives a pointer and a count, 15 here with Shift; std::size keeps the count right
// when rows are added.
KBQCtrlPickerComponent::KBQCtrlPickerComponent()
    : KbdCtrlPicker(buttonSpecs, static_cast<int>(std::size(buttonSpecs)),
                    KeyboardSkin::secondModelPicture())
{
}

juce::StringArray KBQCtrlPickerComponent::buildControlList() const
{
    juce::StringArray ids;
    // Keeps the order of controlIds. The id itself becomes the character, so 0x40 gives "@" and
    // 0x30 gives "0", not the text shown in the button table.
    for (int id : controlIds)
        ids.add(juce::String::charToString(static_cast<juce::juce_wchar>(id)));
    return ids;
}
