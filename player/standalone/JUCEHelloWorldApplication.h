#pragma once

// The standalone program's application object: it creates the main window at
// start-up and deletes it at shutdown, which writes the device settings and
// tears the filter down. SIGTERM and SIGINT quit through this object exactly as
// the window's close button does.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class QuitSignalHandler;
class StandaloneMainWindow;

class JUCEHelloWorldApplication : public juce::JUCEApplication
{
public:
    static constexpr const char* applicationName = "Wavorium";
    static constexpr const char* applicationVersion = "2.5.1";

    JUCEHelloWorldApplication();
    ~JUCEHelloWorldApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;

    // The program has no command-line options.
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;

    StandaloneMainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

protected:
    // Called from initialise once the audio device is open, before the filter and the
    // window are made: a program starts here what its filter will need and other threads
    // can build while the filter is made. Message thread.
    virtual void startWorkBeforeWindow() {}

private:
    // Makes the GUI library's desktop and its font list side by side, before the window.
    static void prepareDesktopAndFonts();

    std::unique_ptr<QuitSignalHandler> quitSignals;
    std::unique_ptr<StandaloneMainWindow> mainWindow;
};
