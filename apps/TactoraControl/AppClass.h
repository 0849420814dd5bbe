#pragma once

// The keyboard control program: one window holding the keyboard settings page. It takes
// no command-line options and stores nothing; what it knows it reads from the keyboard.
// SIGTERM and SIGINT quit as the close button does. With VELMORA_SIMULATED_TACTORA set to
// member:revision the page talks to a simulated keyboard instead of the MIDI ports.

#include "apps/TactoraControl/MainAppWindow.h"
#include "keyboard/ui/KbdSettingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class QuitSignalHandler;
class SimulatedTactoraPorts;

class AppClass : public juce::JUCEApplication
{
public:
    static constexpr const char* applicationName = "Wavorium Tactora MIDI Control Center";
    static constexpr int windowWidth = 682;
    // As tall as the settings page: a window of 325 rows would cut off its last three.
    static constexpr int windowHeight = KbdSettingComponent::pageHeight;

    AppClass();
    ~AppClass() override;

    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override { return applicationName; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

private:
    std::unique_ptr<QuitSignalHandler> quitSignals;
    std::unique_ptr<SimulatedTactoraPorts> simulatedPorts;
    std::unique_ptr<MainAppWindow> mainWindow;
};
