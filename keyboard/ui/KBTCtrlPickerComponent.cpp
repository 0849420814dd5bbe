/*
 * Supplies the first model's button table and picture to the KbdCtrlPicker base, and builds its
 * control list by asking TcxManager about each possible id. The list thus follows the manager's
 * idea of a known control and not the table above: a control added to the manager is offered here
 * even without a button on the picture.
 */
#include "keyboard/ui/KBTCtrlPickerComponent.h"

#include "keyboard/TcxManager.h"
#include "keyboard/ui/KeyboardSkin.h"

#include <iterator>

namespace
{
// Bounds on the picture (x, y, width, height).
constexpr KbdCtrlPicker::ButtonSpec buttonSpecs[] = {
    {"Modulation Wheel Setting", "0x40", 49, 16, 20, 72},
    {"Level Setting", "0x30", 119, 21, 26, 24},
    {"Cutoff Knob Setting", "0x01", 184, 21, 26, 24},
    {"Reso Knob Setting", "0x02", 218, 21, 26, 24},
    {"LFO Rate Knob Setting", "0x03", 258, 21, 26, 24},
    {"LFO Amount Knob Setting", "0x04", 292, 21, 26, 24},
    {"Key Parameter #1 Knob Setting", "0x05", 333, 21, 26, 24},
    {"Key Parameter #2 Knob Setting", "0x06", 367, 21, 26, 24},
    {"Key Parameter #3 Knob Setting", "0x07", 399, 21, 26, 24},
    {"Key Parameter #4 Knob Setting", "0x08", 433, 21, 26, 24},
    {"Chorus Mix Knob Setting", "0x09", 474, 21, 26, 24},
    {"Delay Mix Knob Setting", "0x0A", 508, 21, 26, 24},
    {"Attack Envelope Slider Setting", "0x0B", 549, 17, 24, 72},
    {"Delay Envelope Slider Setting", "0x0C", 572, 17, 24, 72},
    {"Sustain Envelope Slider Setting", "0x0D", 595, 17, 24, 72},
    {"Release Envelope Slider Setting", "0x0E", 618, 17, 24, 72},
    {"Preset - Button Setting", "0x10-0x20", 104, 68, 27, 14},
    {"Preset + Button Setting", "0x11-0x21", 132, 68, 27, 14},
    {"Snapshot #1 Button Setting", "0x12-0x22", 241, 68, 27, 14},
    {"Snapshot #2 Button Setting", "0x13-0x23", 268, 68, 27, 14},
    {"Snapshot #3 Button Setting", "0x14-0x24", 295, 68, 27, 14},
    {"Snapshot #4 Button Setting", "0x15-0x25", 323, 68, 27, 14},
    {"Snapshot #5 Button Setting", "0x16-0x26", 350, 68, 27, 14},
    {"Snapshot #6 Button Setting", "0x17-0x27", 378, 68, 27, 14},
    {"Snapshot #7 Button Setting", "0x18-0x28", 404, 68, 27, 14},
    {"Snapshot #8 Button Setting", "0x19-0x29", 432, 68, 27, 14},
    {"Activate Shift Mode", "Shift", 187, 68, 26, 14},
    {"Expression Pedal Setting", "0x51", 365, 111, 19, 18},
    {"Sustain Pedal Setting", "0x50", 403, 111, 19, 18},
};
} // namespace

// Hands over the table of 29 rows, Shift included, as a pointer and a count. The table has static
// storage, so the pointer stays valid for as long as the component lives.
KBTCtrlPickerComponent::KBTCtrlPickerComponent()
    : KbdCtrlPicker(buttonSpecs, static_cast<int>(std::size(buttonSpecs)),
                    KeyboardSkin::firstModelPicture())
{
}

juce::StringArray KBTCtrlPickerComponent::buildControlList() const
{
    juce::StringArray ids;
    // Ids are seven-bit values, so the walk ends at 0x7F, and the list comes out in ascending
    // order, unlike the second model's fixed order.
    for (int id = 0; id < 0x80; ++id)
        if (TcxManager::isKnownControl(id))
            ids.add(juce::String::charToString(static_cast<juce::juce_wchar>(id)));
    return ids;
}
