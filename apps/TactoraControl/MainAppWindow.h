#pragma once

// The program's one window: fixed size, the system's title bar with iconify and close
// buttons, the settings page inside. Closing it quits the program.

#include "apps/TactoraControl/MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MainAppWindow : public juce::DocumentWindow
{
public:
    static constexpr int titleBarHeight = 20;

    explicit MainAppWindow(TcxMidiPorts* ports);

    void closeButtonPressed() override;
};
