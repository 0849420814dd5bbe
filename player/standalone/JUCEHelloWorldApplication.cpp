#include "player/standalone/JUCEHelloWorldApplication.h"

#include "platform/gui/AlertWindowHandler.h"
#include "platform/gui/QuitSignalHandler.h"
#include "player/standalone/StandaloneDeviceSetup.h"
#include "player/standalone/StandaloneMainWindow.h"
#include "player/standalone/StandalonePreferences.h"

#include <system_error>
#include <thread>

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
    // The JACK server is asked first: it answers while the desktop is made (connecting to
    // the server is slow, and the desktop's set-up mostly waits on the display).
    auto jackQuestion = StandaloneDeviceSetup::startAskingJackServer();
    prepareDesktopAndFonts();
    // The device opens before the player and the window: the filter and its editor are
    // made while the device already runs (silent until the filter is attached), and the
    // window only once the filter plays.
    const auto prefsFile = StandalonePreferences::defaultFile();
    auto device = StandaloneMainWindow::openDevice(prefsFile, std::move(jackQuestion));
    startWorkBeforeWindow();
    mainWindow =
        std::make_unique<StandaloneMainWindow>(getApplicationName(), prefsFile, std::move(device));
}

void JUCEHelloWorldApplication::prepareDesktopAndFonts()
{
    // The GUI library's desktop, made when the window is, connects to the display and waits
    // for a settings program it starts; its first font scans every font file of the system.
    // Neither needs the other, so the scan runs on a thread of its own while the desktop is
    // made here; both are done before the window uses either (the font list is not made to
    // be shared while it is built).
    std::thread fontScan;
    try
    {
        fontScan = std::thread([] { juce::Font::findAllTypefaceNames(); });
    }
    catch (const std::system_error&)
    {
        // No thread: the window's first font scans them.
    }
    juce::Desktop::getInstance();
    if (fontScan.joinable())
        fontScan.join();
}

void JUCEHelloWorldApplication::shutdown()
{
    mainWindow.reset();
    quitSignals.reset();
}
