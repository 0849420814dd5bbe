#pragma once

// What the settings page asks of a keyboard picture: the control ids it offers.

#include <juce_core/juce_core.h>

class IKbdCtrlPicker
{
public:
    virtual ~IKbdCtrlPicker() = default;

    // The offered control ids, each as a one-character string whose character code is the
    // id.
    virtual juce::StringArray buildControlList() const = 0;
};
