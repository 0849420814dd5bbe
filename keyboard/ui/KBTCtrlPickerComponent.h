#pragma once

// The first keyboard model's picture and controls: 28 control buttons and Shift.

#include "keyboard/ui/KbdCtrlPicker.h"

class KBTCtrlPickerComponent : public KbdCtrlPicker
{
public:
    KBTCtrlPickerComponent();

    // The 38 assignable control ids.
    juce::StringArray buildControlList() const override;
};
