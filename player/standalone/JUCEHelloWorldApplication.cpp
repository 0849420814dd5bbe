#include "player/standalone/JUCEHelloWorldApplication.h"

#include "platform/gui/AlertWindowHandler.h"
#include "platform/gui/QuitSignalHandler.h"
#include "player/standalone/StandaloneDeviceSetup.h"
#include "player/standalone/StandaloneMainWindow.h"
#include "player/standalone/StandalonePreferences.h"

JUCEHelloWorldApplication::JUCEHelloWorldApplication() = default;

JUCEHelloWorldApplication::~JUCEHelloWorldApplication() = default;

const juce::String JUCEHelloWorldApplication::getApplicationName()
{
    return applicationName;
}

const juce::String JUCEHelloWorldApplication::getApplicationVersion()
{
    return applicationVersion;
}

void JUCEHelloWorldApplication::initialise(const juce::String&)
{
    installAlertWindowHandler();
    // Kept until after the window is gone, so a second Ctrl-C cannot cut the
    // shutdown short.
    quitSignals = std::make_unique<QuitSignalHandler>([this] { systemRequestedQuit(); });
    // The JACK server is asked first: it answers while the window and the player are made
    // (connecting to it is slow, and the window's set-up mostly waits on the display).
    auto jackQuestion = StandaloneDeviceSetup::startAskingJackServer();
    mainWindow = std::make_unique<StandaloneMainWindow>(
        getApplicationName(), StandalonePreferences::defaultFile(), std::move(jackQuestion));
}

void JUCEHelloWorldApplication::shutdown()
{
    mainWindow.reset();
    quitSignals.reset();
}
