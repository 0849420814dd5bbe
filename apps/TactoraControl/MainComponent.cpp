/*
 * Creates the tooltip window before the settings page and destroys the two in reverse order.
 */
#include "apps/TactoraControl/MainComponent.h"

MainComponent::MainComponent(TcxMidiPorts* ports)
{
    tooltipWindow = std::make_unique<juce::TooltipWindow>();
    page = std::make_unique<KbdSettingComponent>(ports);
    addAndMakeVisible(*page);
}

MainComponent::~MainComponent()
{
    page.reset();
    tooltipWindow.reset();
}
