#include "apps/TactoraControl/AppClass.h"

#include "apps/TactoraControl/ALookAndFeel.h"
#include "keyboard/sim/SimulatedTactoraPorts.h"
#include "platform/gui/QuitSignalHandler.h"

AppClass::AppClass() = default;
AppClass::~AppClass() = default;

void AppClass::initialise(const juce::String&)
{
    quitSignals = std::make_unique<QuitSignalHandler>([this] { systemRequestedQuit(); });

    // The program's look for every window; it lives as long as the process.
    static auto* const lookAndFeel = new ALookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel);

    simulatedPorts = SimulatedTactoraPorts::fromEnvironment();
    mainWindow = std::make_unique<MainAppWindow>(simulatedPorts.get());
    mainWindow->centreWithSize(windowWidth, windowHeight);
    mainWindow->setVisible(true);
}

void AppClass::shutdown()
{
    // The window takes the page and its keyboard manager with it, before the ports the
    // manager used.
    mainWindow.reset();
    simulatedPorts.reset();
    quitSignals.reset();
}
