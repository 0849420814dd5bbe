#pragma once

// The second keyboard model's picture and controls: 14 control buttons and Shift.

#include "keyboard/ui/KbdCtrlPicker.h"

class KBQCtrlPickerComponent : public KbdCtrlPicker
{
public:
    KBQCtrlPickerComponent();

    // The 24 control ids of this model.
    juce::StringArray buildControlList() const override;
};
