#pragma once

// The window's content: the tooltip window that shows the pickers' tooltips and the
// settings page at the top left corner, at its own size. Paints nothing, lays nothing out.

#include "keyboard/ui/KbdSettingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MainComponent : public juce::Component, public juce::ActionListener
{
public:
    // ports: the MIDI ports the page searches (not owned); null means the computer's.
    explicit MainComponent(TcxMidiPorts* ports);
    ~MainComponent() override;

    void actionListenerCallback(const juce::String&) override {}

    KbdSettingComponent& getPage() noexcept { return *page; }

private:
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<KbdSettingComponent> page;
};
